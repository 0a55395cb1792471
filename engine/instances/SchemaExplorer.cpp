#include "engine/instances/SchemaExplorer.h"

#include "engine/definitions/XmlDom.h"
#include "engine/instances/DataInternal.h"
#include "engine/instances/DataXml.h"
#include "engine/running/Connection.h"
#include "foundation/PreferenceLib.h"
#include "foundation/TextRoutines.h"
#include "platform/Exception.h"
#include "platform/ado/AdoDataLink.h"

#include <QHash>
#include <QSet>

#include <exception>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Pre-order over every TcData of the subtree, the top included.
template <class Visit> void ForEachConstData(const TcData *top, Visit visit)
{
  ForEachData(const_cast<TcData *>(top), [&](TcData *node) { visit(static_cast<const TcData *>(node)); });
}

// Displayable instances of the subtree, depth first, the top included.
void AppendDisplayObjects(TcData *top, QList<TcData *> &list, QSet<const TcData *> &seen)
{
  ForEachData(top, [&](TcData *node) {
    if (node->IsDisplayObject() && !seen.contains(node)) {
      seen.insert(node);
      list.append(node);
    }
  });
}

// An instance's dependency taken as the object it belongs to.
TcData *DependencyObject(TcBag *entry)
{
  auto *target = dynamic_cast<TcData *>(entry);
  return target ? target->ObjectInstance() : nullptr;
}

QString MessageOf(const std::exception &failure)
{
  if (const auto *own = dynamic_cast<const TcException *>(&failure))
    return own->Message();
  return QString::fromLocal8Bit(failure.what());
}

// Fills the "%s" of a font run template with RTF text.
QString FillRtfRun(const QString &format, const QString &rtf)
{
  const qsizetype at = format.indexOf(u"%s"_s);
  if (at < 0)
    return format + rtf;
  return format.left(at) + rtf + format.mid(at + 2);
}

// Text from the database or a definition, made safe for an RTF body: the
// characters RTF gives a meaning are escaped, non-ASCII ones written as \uN?.
// Line breaks and tabs stay for TextToRtf.
QString EscapeRtfData(const QString &text)
{
  QString escaped;
  escaped.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u'\\' || u == u'{' || u == u'}') {
      escaped += u'\\';
      escaped += c;
    } else if (u >= 128) {
      escaped += u"\\u%1?"_s.arg(qint16(u));
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// The definition document of that leaf name among those beside the program;
// an exact match first, then one that differs in letter case only.
QString DefinitionBesideProgram(const QString &leafName)
{
  if (leafName.isEmpty())
    return {};
  TcCollection list;
  LoadRdbmsDefinitions(&list);
  QString caseless;
  for (TcBag *item : list.Items()) {
    const auto *entry = dynamic_cast<const TcObject *>(item);
    if (!entry)
      continue;
    const QString leaf = ExtractLeafName(entry->Name());
    if (leaf == leafName)
      return entry->Name();
    if (caseless.isEmpty() && leaf.compare(leafName, Qt::CaseInsensitive) == 0)
      caseless = entry->Name();
  }
  return caseless;
}

// The document element's "XML" attribute: the one of exactly that name,
// else the first whose name differs in letter case only.
QString DefinitionAttribute(const TcXmlAttributes &attributes)
{
  QString caseless;
  for (const TcXmlAttribute &attribute : attributes) {
    if (attribute.QualifiedName == u"XML"_s)
      return attribute.Value;
    if (caseless.isEmpty() && attribute.QualifiedName.compare(u"XML"_s, Qt::CaseInsensitive) == 0)
      caseless = attribute.Value;
  }
  return caseless;
}

QString SyntaxErrorText(const QString &text, const TcXmlReaderError &error)
{
  TcXmlDom dom;
  dom.ErrorCode = error.Code;
  dom.Line = error.Line;
  dom.Column = error.Column;
  dom.Offset = error.Offset;
  dom.Reason = error.Reason;
  dom.SourceText = GetTextLine(text, int(error.Line));
  return dom.ErrorText();
}

} // namespace

// ---------------------------------------------------------------- Script page

QStringList ScriptChoices(const TcMetaData *definition)
{
  QStringList choices;
  if (definition)
    choices = definition->GetScriptTypes();
  choices << InstanceDataXmlChoice << MetaDataXmlChoice;
  return choices;
}

QList<TcData *> CollectDisplayObjects(TcObject *nodeData, TcData *tree)
{
  QList<TcData *> list;
  QSet<const TcData *> seen;
  if (auto *instance = dynamic_cast<TcData *>(nodeData)) {
    AppendDisplayObjects(instance, list, seen);
  } else if (auto *definition = dynamic_cast<TcMetaData *>(nodeData); definition && tree) {
    // An instance nested in an earlier one of the same kind was listed with it.
    for (TcObject *object : definition->GetInstances(tree))
      if (auto *instance = dynamic_cast<TcData *>(object))
        AppendDisplayObjects(instance, list, seen);
  }
  return list;
}

void SortByDependencies(QList<TcData *> &list)
{
  QList<TcData *> remaining = list;
  QList<TcData *> result;
  result.reserve(list.size());
  QSet<const TcData *> placed;
  QHash<const TcData *, int> pendingCount;
  for (const TcData *object : std::as_const(remaining))
    ++pendingCount[object];
  // An object's script presumes the object that holds it: a listed owner is
  // one more dependency. Without it, the fields of a table waiting for another
  // table would be scripted before their own table.
  QHash<const TcData *, const TcData *> listedOwner;
  for (const TcData *object : std::as_const(remaining))
    for (const TcData *owner = object->DataOwner(); owner; owner = owner->DataOwner())
      if (pendingCount.contains(owner)) {
        listedOwner.insert(object, owner);
        break;
      }

  for (bool moved = true; moved && !remaining.isEmpty();) {
    moved = false;
    QList<TcData *> next;
    for (TcData *object : std::as_const(remaining)) {
      const TcData *owner = listedOwner.value(object);
      bool ready = !owner || placed.contains(owner);
      for (TcBag *entry : object->DependsUpon().Items()) {
        if (!ready)
          break;
        const TcData *target = DependencyObject(entry);
        // A link to itself (through one of its own fields) never holds it back.
        if (!target || target == object || placed.contains(target))
          continue;
        if (pendingCount.value(target) > 0) {
          ready = false;
          break;
        }
      }
      if (ready) {
        result.append(object);
        placed.insert(object);
        --pendingCount[object];
        moved = true;
      } else {
        next.append(object);
      }
    }
    remaining = next;
  }
  result += remaining;
  list = result;
}

QString GetObjectScript(TcData *instance, const QString &choice)
{
  if (!instance)
    return {};
  if (choice == MetaDataXmlChoice)
    return instance->MetaData() ? instance->MetaData()->GetXML() : QString();
  // Stored values are shown as they are, without escape expansion, and with
  // plain line breaks: RTF ones would show on the plain-text Script page.
  if (choice == InstanceDataXmlChoice)
    return IndentXml(instance->GetXML(), u"\r\n"_s);
  // The evaluation expanded the script's own escapes; the catalogue values in
  // it (function bodies, view queries) stay exactly as the database gave them.
  return PlainText(TrimText(instance->EvaluateScripts(ScriptKinds, choice)));
}

QString BuildScriptText(TcObject *nodeData, TcData *tree, const QString &choice,
                        const std::function<void(int index, int count)> &progress)
{
  if (choice == MetaDataXmlChoice) {
    const TcMetaData *definition = dynamic_cast<TcMetaData *>(nodeData);
    if (const auto *instance = dynamic_cast<TcData *>(nodeData))
      definition = instance->MetaData();
    return definition ? definition->GetXML() : QString();
  }

  QList<TcData *> objects = CollectDisplayObjects(nodeData, tree);
  SortByDependencies(objects);
  QString text;
  const int count = int(objects.size());
  for (int i = 0; i < count; ++i) {
    if (progress)
      progress(i, count);
    TcData *object = objects.at(i);
    try {
      const QString script = GetObjectScript(object, choice);
      if (!script.isEmpty())
        text += script + u"\r\n\r\n"_s;
    } catch (const std::exception &failure) {
      if (TcMetaData *definition = object->MetaData())
        definition->AddMessage(emlFatalError, MessageOf(failure), {});
    }
  }
  return text;
}

// ---------------------------------------------------------------- alerts

QString GetAlertText(const TcRuleResult *alert, TeAlertTextForm form, TcPreferenceList *prefs)
{
  TcMetaData *rule = alert ? alert->Rule() : nullptr;
  TcData *instance = alert ? alert->Instance() : nullptr;
  if (!rule || !instance)
    return {};
  // Failures of the rule's own templates are recorded on it; the detail pane
  // then shows what could be made.
  auto evaluate = [&](TcKindSet kinds) {
    try {
      TcDataContext context(instance);
      return ExpandEscapes(rule->EvaluateChildren(&context, kinds, {}).text);
    } catch (const std::exception &failure) {
      rule->AddMessage(emlFatalError, MessageOf(failure), {});
      return QString();
    }
  };
  if (form == eatSQL)
    return evaluate(KindSet({ekSQL}));

  auto run = [&](const TcFontPreference &font, const QString &rtf) {
    return prefs ? FillRtfRun(prefs->GetPrefRtfFont(font), rtf) : u"{"_s + rtf + u"}"_s;
  };
  QString rich;
  const QString info = evaluate(KindSet({ekInfo}));
  if (!info.isEmpty())
    rich += run(PrefObjectHeaderFont, TextToRtf(EscapeRtfData(info)) + u"\\par "_s);
  const QString sql = evaluate(KindSet({ekSQL}));
  if (!sql.isEmpty())
    rich += run(PrefObjectTextFont, TextToRtf(EscapeRtfData(sql)));
  return rich;
}

QString GetAlertReport(const TcData *instance)
{
  QString report;
  ForEachConstData(instance, [&](const TcData *node) {
    const TcData *display = nullptr;
    bool looked = false;
    for (TcBag *item : node->Alerts().Items()) {
      const auto *alert = dynamic_cast<const TcRuleResult *>(item);
      if (!alert)
        continue;
      if (!looked) {
        display = node->GetDisplayObject();
        looked = true;
      }
      if (!display)
        break;
      const int level = alert->Level();
      const QString levelName = level >= 0 && level <= ealError ? AlertLevelNames[level] : QString();
      report += levelName + u'\t' + display->GetDisplayText() + u'\t' + alert->GetValue() + u"\r\n"_s;
    }
  });
  return report;
}

QList<TcAlertEntry> CollectAlerts(TcData *tree, bool raiseIcons)
{
  TcAlertWalk walk(tree, raiseIcons);
  QList<TcAlertEntry> entries;
  while (!walk.Done())
    entries += walk.Next(std::numeric_limits<qsizetype>::max());
  return entries;
}

TcAlertWalk::TcAlertWalk(TcData *tree, bool raiseIcons) : m_raiseIcons(raiseIcons)
{
  if (tree)
    m_pending.push_back(tree);
}

QList<TcAlertEntry> TcAlertWalk::Next(qsizetype visits)
{
  // The pre-order of ForEachData, resumed where the last part ended.
  QList<TcAlertEntry> entries;
  for (qsizetype visited = 0; visited < visits && !m_pending.empty(); ++visited) {
    TcData *node = m_pending.back();
    m_pending.pop_back();
    const QList<TcBag *> &items = node->Items();
    for (qsizetype i = items.size() - 1; i >= 0; --i)
      if (auto *child = AsData(items.at(i)))
        m_pending.push_back(child);
    // Read only: most instances have no alerts and no lists for them.
    const TcCollection &alerts = std::as_const(*node).Alerts();
    if (alerts.GetIsEmpty())
      continue;
    TcData *display = node->GetDisplayObject();
    if (!display)
      continue;
    for (TcBag *item : alerts.Items()) {
      auto *alert = dynamic_cast<TcRuleResult *>(item);
      if (!alert)
        continue;
      entries.append({alert, display});
      if (m_raiseIcons && display->Icon() < qint32(alert->Level()))
        display->SetIcon(alert->Level());
    }
  }
  return entries;
}

// ---------------------------------------------------------------- object tree

namespace {

// A category node belongs to the object above it: each table has its own
// "foreign keys" node, holding only its own keys. Top-level categories are
// one per definition node.
TcTreeNode *CategoryNode(TcTreeView &view, const TcMetaData *definition, TcTreeNode *parentNode)
{
  TcMetaData *category = definition ? definition->GetDisplayObject() : nullptr;
  if (!category)
    return nullptr;
  if (parentNode) {
    TcTreeNode *node = parentNode->FindChildNode(category);
    return node ? node : parentNode->AddChildNode(category->Name(), category);
  }
  if (!category->TreeNode())
    category->SetTreeNode(view.AddTopLevelNode(category->Name(), category));
  return category->TreeNode();
}

} // namespace

void AddObjectNode(TcTreeView &view, TcData *instance, const QString *text)
{
  if (!instance || !instance->IsDisplayObject() || instance->TreeNode())
    return;
  // The displayable ancestors without a node yet, nearest first; they are
  // added from the top down, each under the node of the one above it.
  std::vector<TcData *> missing;
  TcTreeNode *parentNode = nullptr;
  for (TcData *node = instance; node; node = node->DataOwner()) {
    if (!node->IsDisplayObject())
      continue;
    if (node->TreeNode()) {
      parentNode = node->TreeNode();
      break;
    }
    missing.push_back(node);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    TcData *node = *it;
    TcTreeNode *category = CategoryNode(view, node->MetaData(), parentNode);
    node->SetTreeNode(
        category ? category->AddChildNode(text && node == instance ? *text : node->GetDisplayText(), node)
                 : nullptr);
    parentNode = node->TreeNode();
  }
}

QStringList DisplayTextsOf(const QList<TcData *> &objects)
{
  QStringList texts(objects.size());
  // Built lazily on first use: here, before the threads read it.
  if (!objects.isEmpty() && objects.first()->MetaData())
    objects.first()->MetaData()->GetSections();
  // A text costs tens of microseconds: a few hundred are worth a thread.
  RunInSlices(size_t(objects.size()), 256, [&](size_t, size_t first, size_t last) {
    // Each thread looks up a schema's fields once for all its tables.
    const TcDataReadScope scope;
    for (size_t i = first; i < last; ++i)
      texts[qsizetype(i)] = objects.at(qsizetype(i))->GetDisplayText();
  });
  return texts;
}

void ForgetTreeNodes(TcMetaData *definition, TcData *tree)
{
  if (definition) {
    std::vector<TcMetaData *> pending{definition};
    while (!pending.empty()) {
      TcMetaData *node = pending.back();
      pending.pop_back();
      node->SetTreeNode(nullptr);
      for (TcBag *item : node->Items())
        if (auto *child = dynamic_cast<TcMetaData *>(item))
          pending.push_back(child);
    }
  }
  // A large schema's million instances are walked on several threads.
  ForEachDataSliced(tree, [](size_t, TcData *node) { node->SetTreeNode(nullptr); });
}

// ---------------------------------------------------------------- files

bool LoadInstanceXML(const QString &text, TcMetaData &definition, TcData &tree, QString *errorMessage)
{
  if (errorMessage)
    errorMessage->clear();
  TcConnection *connection = definition.GetConnection();
  const QString workspaceFile = connection ? connection->MetaFile() : QString();
  const bool loadHere = definition.GetIsEmpty();
  TcMetaData *const binding = tree.MetaData();
  const QStringList extraAttributes = tree.ExtraAttributes();
  const qint32 x = tree.X();
  const qint32 y = tree.Y();
  QString path;
  QString refusal;
  // Whether the document opens is known at its element, except for a syntax
  // error or a node after it, which only the end of the text tells; the text
  // is read once (a schema cache can be large).
  const auto enter = [&](int nodeCount, const TcXmlAttributes &attributes) {
    const QString named = nodeCount == 1 ? DefinitionAttribute(attributes) : QString();
    if (named.isEmpty())
      return false;
    try {
      // Only the leaf name of the path counts: a document names its
      // definition by the path it was written with, which may point anywhere.
      const QString leafName = ExtractLeafName(DecodeStoredText(named));
      path = DefinitionBesideProgram(leafName);
      if (loadHere && (path.isEmpty() || !definition.LoadFromFile(path))) {
        refusal = u"The definition document '%1' is not among those beside the program."_s.arg(leafName);
        return false;
      }
      tree.Clear();
      tree.ExtraAttributes().clear();
      tree.SetMetaData(&definition);
      return true;
    } catch (const std::exception &failure) {
      refusal = MessageOf(failure);
      return false;
    }
  };
  const TcInstanceReading reading = ReadInstanceDocument(tree, text, enter);

  if (reading.SyntaxError || reading.NodeCount != 1 || !reading.Entered) {
    if (reading.Entered) {
      // What was read goes, and the workspace is as it was.
      tree.Clear();
      tree.SetMetaData(binding);
      tree.ExtraAttributes() = extraAttributes;
      tree.SetX(x);
      tree.SetY(y);
      if (loadHere)
        definition.Clear();
      if (connection && connection->MetaFile() != workspaceFile)
        connection->SetMetaFile(workspaceFile);
    }
    if (errorMessage) {
      if (reading.SyntaxError)
        *errorMessage = SyntaxErrorText(text, *reading.SyntaxError);
      else if (reading.NodeCount == 1)
        *errorMessage = refusal;
    }
    return false;
  }
  try {
    FinishInstanceDocument(tree, text, reading);
    // The reader takes the document's path for the workspace's; the
    // definition actually read is the one to keep.
    // Written only when it changes: a cache read on a worker thread leaves
    // the workspace's connection alone.
    if (const QString metaFile = loadHere || workspaceFile.isEmpty() ? path : workspaceFile;
        connection && connection->MetaFile() != metaFile)
      connection->SetMetaFile(metaFile);
    return true;
  } catch (const std::exception &failure) {
    if (errorMessage)
      *errorMessage = MessageOf(failure);
    return false;
  }
}

bool CacheMatchesProgram(const TcData &tree)
{
  for (const QString &attribute : tree.ExtraAttributes()) {
    const qsizetype equals = attribute.indexOf(u'=');
    if (equals < 0)
      continue;
    if (attribute.left(equals).compare(u"engine"_s, Qt::CaseInsensitive) == 0)
      return attribute.mid(equals + 1).compare(ProgramVersionText(), Qt::CaseInsensitive) == 0;
  }
  return false;
}

bool HoldsGraphPositions(const TcData &tree)
{
  std::vector<const TcData *> pending{&tree};
  while (!pending.empty()) {
    const TcData *node = pending.back();
    pending.pop_back();
    if (node->X() >= 0 || node->Y() >= 0)
      return true;
    for (TcBag *item : node->Items())
      if (const TcData *child = AsData(item))
        pending.push_back(child);
  }
  return false;
}

void StoreGraphPositions(TcData &tree,
                         const std::function<QString(const QString &name, qint32 code)> &property)
{
  auto coordinate = [&](const QString &name, qint32 code) {
    bool ok = false;
    const int value = property ? property(name, code).toInt(&ok, 10) : -1;
    return ok ? value : -1;
  };
  // A large schema's million instances are walked on several threads.
  ForEachDataSliced(&tree, [&](size_t, TcData *node) {
    node->SetX(-1);
    node->SetY(-1);
    const qint32 code = node->GetTag();
    const int x = coordinate(u"X"_s, code);
    const int y = coordinate(u"Y"_s, code);
    if (x != -1 && y != -1) {
      node->SetX(x);
      node->SetY(y);
    }
  });
}

QString ConnectionOrigin(const QString &connectionString)
{
  return AdoHidePassword(connectionString);
}
