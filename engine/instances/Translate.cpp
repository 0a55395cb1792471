#include "engine/instances/Translate.h"

#include "engine/instances/DataInternal.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr TcKindSet InstanceKinds = KindSet({ekObject, ekField});

bool TakesPartInScripts(const TcMetaData *definition)
{
  return definition && definition->Kind() == ekObject && definition->CountChildrenOfKind(ekScript) > 0;
}

void ReportDropped(TcMetaData *searchRoot, const TcData *source)
{
  TcMetaData *root = searchRoot->MetaRoot();
  const QString product = root->GetAttributeValue(u"RDBMS"_s);
  root->AddMessage(emlWarning,
                   u"%1 %2 has no counterpart in %3; it is not translated."_s.arg(
                       source->MetaData()->GetDescription(), InstanceLabel(source),
                       product.isEmpty() ? u"the target product"_s : product),
                   {});
}

void DeleteFromOwner(TcData *node)
{
  if (TcData *owner = node->DataOwner())
    owner->Delete(owner->IndexOf(node));
}

} // namespace

QString InstanceLabel(const TcData *instance)
{
  if (!instance)
    return {};
  if (instance->IsDisplayObject())
    return instance->GetDisplayText();
  const TcData *name = instance->FindItemByName(u"NAME"_s);
  const TcData *display = instance->GetDisplayObject();
  const QString displayText = display ? display->GetDisplayText() : QString();
  if (!name || name->GetValue().isEmpty())
    return displayText;
  return displayText.isEmpty() ? name->GetValue() : u"%1 of %2"_s.arg(name->GetValue(), displayText);
}

void CopyTranslatedChildren(TcData *target, TcMetaData *searchRoot, const TcData *source)
{
  if (!target || !searchRoot || !source)
    return;
  // The search below one definition node for one name is made once, however
  // many instances ask it.
  QHash<std::pair<const TcMetaData *, QString>, TcMetaData *> matches;
  auto match = [&](TcMetaData *root, const QString &name) {
    const std::pair<const TcMetaData *, QString> key{root, name.toUpper()};
    auto known = matches.constFind(key);
    if (known == matches.constEnd())
      known = matches.insert(key, root->FindByKindAndName(InstanceKinds, name));
    return known.value();
  };

  struct Pending
  {
    TcData *Target;
    TcMetaData *SearchRoot;
    const TcData *Source;
  };
  std::vector<Pending> pending{{target, searchRoot, source}};
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    for (TcBag *item : next.Source->Items()) {
      auto *child = dynamic_cast<const TcData *>(item);
      if (!child || !child->MetaData())
        continue;
      TcMetaData *definition = match(next.SearchRoot, child->MetaData()->Name());
      if (!definition) {
        if (TakesPartInScripts(child->MetaData()))
          ReportDropped(searchRoot, child);
        continue;
      }
      auto *copy = new TcData(next.Target);
      next.Target->Add(copy);
      copy->SetMetaData(definition);
      copy->SetValue(child->GetValue());
      // What the value was in the source, for the target's ERROR templates
      // ([NAME::PREVIOUS]) once the VALUE maps have changed it.
      copy->SetPreviousValue(child->GetValue());
      copy->SetTranslationSource(child);
      pending.push_back({copy, definition, child});
    }
  }
}

QStringList ErrorTemplateTexts(TcData *instance)
{
  QStringList texts;
  TcMetaData *definition = instance ? instance->MetaData() : nullptr;
  if (!definition)
    return texts;
  for (TcBag *item : definition->Items()) {
    auto *error = dynamic_cast<TcMetaData *>(item);
    if (!error || error->Kind() != ekError)
      continue;
    TcDataContext context(instance);
    const TcExpressionResult result = error->Evaluate(error->GetValue(), &context, error);
    if (result.ok && !result.text.isEmpty())
      texts << result.text;
  }
  return texts;
}

bool PassesErrorTemplates(TcData *instance)
{
  const QStringList texts = ErrorTemplateTexts(instance);
  for (const QString &text : texts)
    instance->MetaData()->AddMessage(emlWarning, text, {});
  return texts.isEmpty();
}

QList<TcData *> CheckErrorTemplates(TcData *top, bool fields)
{
  QList<TcData *> failed;
  ForEachDataWhile(top, [&](TcData *node) {
    const TcMetaData *definition = node->MetaData();
    if (!definition || !(definition->Kind() == ekObject || (fields && definition->Kind() == ekField)))
      return true;
    if (PassesErrorTemplates(node))
      return true;
    failed.append(node);
    return false;
  });
  return failed;
}

void TcData::Translate(const TcData *source, const QString &sourceProduct)
{
  if (!source)
    return;
  const QString product = !sourceProduct.isEmpty() || !source->MetaData()
                              ? sourceProduct
                              : source->MetaData()->MetaRoot()->GetAttributeValue(u"RDBMS"_s);
  const QString target = m_metaData ? m_metaData->MetaRoot()->GetAttributeValue(u"RDBMS"_s) : QString();
  // The root stays bound to the target definition's root: a definition root
  // is no OBJECT or FIELD, so looking it up by name would leave the whole
  // tree unbound and empty.
  SetValue(source->GetValue());
  SetTranslationSource(source);
  CopyTranslatedChildren(this, m_metaData, source);

  ForEachData(this, [](TcData *node) {
    const TcData *origin = node->TranslationSource();
    if (!origin)
      return;
    for (TcBag *item : origin->DeclaredDependencies().Items())
      if (auto *declaration = dynamic_cast<TcObject *>(item))
        node->DeclareDependency(declaration->Name(), declaration->GetValue());
  });
  SetDependencies();
  // Values are mapped in tree order, so a WHEN condition sees the fields
  // before its own already in the target's terms and those after it not yet.
  ForEachData(this, [&](TcData *node) {
    if (TcMetaData *definition = node->MetaData()) {
      TcDataContext context(node);
      const TcMetaData *otherwise = nullptr;
      const QString before = node->GetValue();
      node->SetValue(definition->TranslateValueFrom(before, &context, product, &otherwise));
      // A value the target's map does not name, given a value by the source
      // product's own rules: said once, on the Errors page.
      if (otherwise) {
        const TcData *owner = node->DataOwner();
        const QString what = owner && owner->MetaData() ? owner->MetaData()->GetDescription() : QString();
        definition->AddMessage(
            emlWarning,
            u"%1 %2: the %3 %4 has no counterpart in %5; it becomes %6 by the rules of %7."_s.arg(
                what, InstanceLabel(owner), definition->GetAttributeValue(u"Description"_s).toLower(), before,
                target.isEmpty() ? u"the target product"_s : target, node->GetValue(), product),
            {});
      }
    }
  });

  // What the target cannot hold goes: instances its ERROR templates refuse,
  // then fields whose value mapped to nothing (read from a database, such a
  // field would not exist).
  const QList<TcData *> refused = CheckErrorTemplates(this, true);
  QList<TcData *> emptied;
  ForEachData(this, [&](TcData *node) {
    if (node->Kind() == ekField && node->GetValue().isEmpty() && node->TranslationSource() &&
        !node->TranslationSource()->GetValue().isEmpty())
      emptied.append(node);
  });
  // Deepest first: a node is taken out before any owner of it.
  QList<TcData *> dropped = refused + emptied;
  std::sort(dropped.begin(), dropped.end(),
            [](const TcData *a, const TcData *b) { return a->GetDepth() > b->GetDepth(); });
  QSet<const TcData *> deleted;
  for (TcData *node : std::as_const(dropped))
    if (!deleted.contains(node)) {
      deleted.insert(node);
      DeleteFromOwner(node);
    }
  if (!dropped.isEmpty())
    SetDependencies();
}
