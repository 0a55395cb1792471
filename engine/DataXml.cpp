/*
 * Writes a data tree as XML and reads it back, plus a separate node-and-link document for graphs.
 * GetXML names each element after the node's definition, or writes a generic element with a META
 * attribute, and walks the tree with an explicit stack of frames. Values pass through
 * EncodeDocumentText, which replaces characters XML cannot hold with StoredTextEscape and four hex
 * digits; DecodeStoredText reverses this. SetXML first scans the document with ReadDocumentTexts
 * for each text as written. It then parses with TSAXContentHandler_Data, which pairs parser texts
 * with those entries by order and builds nodes, alerts and dependencies.
 */
#include "engine/DataXml.h"

#include "engine/Connection.h"
#include "engine/DataInternal.h"
#include "engine/MetaDataPreferences.h"
#include "foundation/TextRoutines.h"

#include <QDateTime>
#include <QXmlStreamReader>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr TcKindSet InstanceKinds = KindSet({ekObject, ekField});
const QString LineEnd = u"\r\n"_s;

// A negative count gives no tabs.
QString Tabs(int count)
{
  return QString(qsizetype(qMax(count, 0)), u'\t');
}

bool CannotStandInXml(char16_t c)
{
  // True for the characters XML 1.0 cannot carry: controls other than tab, LF and CR, and U+FFFE
  // and U+FFFF. It is also true for the escape character itself, so a literal escape in a value is
  // escaped too and decodes back unchanged.
  return (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF ||
         c == StoredTextEscape;
}

bool IsHexDigit(QChar c)
{
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// More than blanks and control characters.
bool HoldsText(const QString &text)
{
  // Any code unit above 32 counts, non-ASCII included. " \t\r\n" gives false; "x" gives true.
  for (QChar c : text)
    if (c.unicode() > 32)
      return true;
  return false;
}

bool OnlyBlanks(const QString &text)
{
  for (QChar c : text)
    if (c != u' ')
      return false;
  return true;
}

// An element name that needs no namespace, in ASCII so that the document
// stays ASCII.
bool IsAsciiXmlName(const QString &name)
{
  // Letters and underscore may start the name; digits, '-' and '.' may only follow. "Table_1"
  // passes, but "1Table", "Index Column" and "Größe" fail. A colon is never allowed, so no prefix
  // can appear.
  if (name.isEmpty())
    return false;
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = name.at(i).unicode();
    const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
    const bool other = (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
    if (!letter && (i == 0 || !other))
      return false;
  }
  return true;
}

bool SameText(const QString &a, const QString &b)
{
  return AsciiSameText(a, b);
}

bool IsReservedElement(const QString &name)
{
  // These names, in any ASCII case, belong to the writer's own elements. A definition with one of
  // them is written generically so the reader does not take it for an alert or a dependency.
  return SameText(name, u"ALERT"_s) || SameText(name, u"DEPENDENCY"_s);
}

// The element name of a node and, when the definition's Name cannot be one,
// the META attribute that carries it.
QString StartOfElement(const TcData *node, QString *name)
{
  // Definition "Table" gives <Table> closed by </Table>. "Index Column" gives the generic element
  // with META="Index Column", and *name receives the generic name for the closing tag.
  const QString definitionName = node->MetaData()->Name();
  if (IsAsciiXmlName(definitionName) && !IsReservedElement(definitionName)) {
    *name = definitionName;
    return definitionName;
  }
  *name = GenericInstanceElement;
  return GenericInstanceElement + u" META=\""_s + EncodeDocumentText(definitionName) + u'"';
}

bool IsTreeRoot(const TcData *node)
{
  const TcBag *owner = node->Owner();
  // A node without an owner, or owning itself, heads a tree and gets the root attributes.
  return !owner || owner == node;
}

QString PositionAttributes(const TcData *node)
{
  // Only both coordinates at -1 omit the position. X = -1 with Y = 5 writes both.
  if (node->X() == -1 && node->Y() == -1)
    return {};
  return u" X=\"%1\" Y=\"%2\""_s.arg(node->X()).arg(node->Y());
}

QString SchemaAttributes()
{
  return u" xmlns:xsi=\""_s + XmlSchemaInstanceNamespace + u"\" xsi:noNamespaceSchemaLocation=\""_s +
         InstanceDataSchemaLocation + u"\" engine=\""_s + EncodeDocumentText(ProgramVersionText()) + u'"';
}

QString RootAttributes(const TcData *node)
{
  const TcConnection *connection = node->MetaData()->GetConnection();
  const QString metaFile = connection ? connection->MetaFile() : QString();
  // The date uses local time in a month-first format. XML holds the connection's meta file, and is
  // empty without a connection.
  const QString date = QDateTime::currentDateTime().toString(u"MM/dd/yyyy hh:mm:ss"_s);
  return u" XML=\""_s + EncodeDocumentText(metaFile) + u"\" DATE=\""_s + date + u'"' + SchemaAttributes();
}

QList<const TcData *> WrittenChildren(const TcData *node)
{
  QList<const TcData *> children;
  for (TcBag *item : node->Items())
    if (auto *child = dynamic_cast<const TcData *>(item); child && child->MetaData())
      children.append(child);
  return children;
}

QString AlertElement(const TcRuleResult *alert)
{
  return u"<ALERT NAME=\"%1\" LEVEL=\"%2\">%3</ALERT>"_s.arg(
      EncodeDocumentText(alert->Rule() ? alert->Rule()->Name() : QString()), QString::number(alert->Level()),
      EncodeDocumentText(alert->GetValue()));
}

QString DependencyElement(const TcData *target)
{
  const QString fullName = target->MetaData() ? target->MetaData()->GetFullName() : QString();
  return u"<DEPENDENCY OBJECT=\"%1\" NAME=\"%2\" />"_s.arg(EncodeDocumentText(fullName),
                                                           EncodeDocumentText(target->GetValue()));
}

// The lines that follow a node's child elements.
QStringList TrailingLines(const TcData *node, int level)
{
  // Alerts come before dependencies, and both are indented one level deeper than the node.
  QStringList lines;
  for (TcBag *item : node->Alerts().Items())
    if (auto *alert = dynamic_cast<const TcRuleResult *>(item))
      lines << Tabs(level + 1) + AlertElement(alert);
  for (TcBag *item : node->DependsUpon().Items())
    if (auto *target = dynamic_cast<const TcData *>(item))
      lines << Tabs(level + 1) + DependencyElement(target);
  return lines;
}

// The element's text as the document spells it: the writer's line breaks and
// tabs are literal, a value's are references, so the literal ones are left
// out before decoding. A piece that is only line breaks and blanks is
// indentation. When the spelling does not decode to what the reader saw (a
// CDATA section, a reference to an undeclared entity) the reader's text is
// taken, unless it is only white space.
QString TextAsWritten(QStringView raw, const QString &merged)
{
  // First pass: CRLF and lone CR become LF, as the parser reports them. This lets the raw spelling
  // be checked against the parser's text.
  QString normalized;
  normalized.reserve(raw.size());
  for (qsizetype i = 0; i < raw.size(); ++i) {
    if (raw.at(i) == u'\r') {
      normalized += u'\n';
      if (i + 1 < raw.size() && raw.at(i + 1) == u'\n')
        ++i;
      continue;
    }
    normalized += raw.at(i);
  }
  if (XmlDecode(normalized) != merged)
    return HoldsText(merged) ? merged : QString();
  // Second pass: every literal CR, LF and tab is dropped before decoding, so only a value's
  // referenced breaks survive. For example, "\r\n\t\tab&#10;c" becomes "ab&#10;c" and then
  // "ab\nc".
  QString stripped;
  stripped.reserve(raw.size());
  bool lineBreak = false;
  for (QChar c : raw) {
    if (c == u'\r' || c == u'\n') {
      lineBreak = true;
      continue;
    }
    if (c != u'\t')
      stripped += c;
  }
  const QString text = XmlDecode(stripped);
  // Blanks after a line break are indentation and give an empty text. Blanks without a break stay:
  // raw "  " returns "  ".
  return lineBreak && OnlyBlanks(text) ? QString() : text;
}

const TcXmlAttribute *FindAttribute(const TcXmlAttributes &attributes, const QString &name)
{
  for (const TcXmlAttribute &attribute : attributes)
    if (SameText(attribute.QualifiedName, name))
      return &attribute;
  return nullptr;
}

QString AttributeText(const TcXmlAttributes &attributes, const QString &name)
{
  const TcXmlAttribute *attribute = FindAttribute(attributes, name);
  return attribute ? DecodeStoredText(attribute->Value) : QString();
}

qint32 CoordinateValue(const QString &text)
{
  bool ok = false;
  const qint32 value = text.trimmed().toInt(&ok);
  // Empty or non-numeric text gives 0.
  return ok ? value : 0;
}

TcMetaData *RuleNamed(const TcMetaData *definition, const QString &name)
{
  // Direct child rules of the definition win; the wider lookup is tried only when none matches.
  for (TcBag *item : definition->Items())
    if (auto *child = dynamic_cast<TcMetaData *>(item);
        child && child->Kind() == ekRule && SameText(child->Name(), name))
      return child;
  return definition->LookupNameOfKind(KindSet({ekRule}), name);
}

} // namespace

// ---------------------------------------------------------------- texts

QString EncodeDocumentText(const QString &text)
{
  const auto needsEscape = [](QChar c) { return c.isSurrogate() || CannotStandInXml(c.unicode()); };
  // When nothing needs escaping, XmlEncode alone is applied.
  if (std::none_of(text.cbegin(), text.cend(), needsEscape))
    return XmlEncode(text);
  QString escaped;
  escaped.reserve(text.size() + 8);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    // A well-formed surrogate pair is copied unchanged; a lone surrogate falls through and is
    // escaped.
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      escaped += c;
      escaped += text.at(++i);
      continue;
    }
    if (needsEscape(c)) {
      escaped += QChar(StoredTextEscape);
      // Four uppercase hex digits are written: U+0001 becomes the escape followed by "0001".
      escaped += u"%1"_s.arg(uint(c.unicode()), 4, 16, QLatin1Char('0')).toUpper();
      continue;
    }
    escaped += c;
  }
  return XmlEncode(escaped);
}

QString DecodeStoredText(const QString &text)
{
  // Text without an escape is returned as is.
  qsizetype at = text.indexOf(QChar(StoredTextEscape));
  if (at < 0)
    return text;
  QString decoded;
  decoded.reserve(text.size());
  qsizetype from = 0;
  while (at >= 0) {
    decoded += QStringView(text).mid(from, at - from);
    // Four characters must follow the escape. For a text of size 5 with the escape at 0, indices 1
    // to 4 exist. When a digit is missing, the escape is kept literally and the scan resumes right
    // after it. For example, escape + "000Az" gives LF and then "z".
    bool escape = at + 4 < text.size();
    for (qsizetype i = 1; escape && i <= 4; ++i)
      escape = IsHexDigit(text.at(at + i));
    if (escape) {
      decoded += QChar(char16_t(text.mid(at + 1, 4).toUInt(nullptr, 16)));
      from = at + 5;
    } else {
      decoded += text.at(at);
      from = at + 1;
    }
    at = text.indexOf(QChar(StoredTextEscape), from);
  }
  decoded += QStringView(text).mid(from);
  return decoded;
}

QList<TcDocumentText> ReadDocumentTexts(const QString &xml)
{
  // Lists one entry per Characters token in document order, holding the parser's text and the text
  // as spelled. A DTD that declares entities ends the scan. Entries the list lacks are later
  // filled by the handler from the parser's text alone.
  QList<TcDocumentText> texts;
  QXmlStreamReader reader(xml);
  qint64 tokenStart = 0;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::DTD && !reader.entityDeclarations().isEmpty())
      break;
    if (token == QXmlStreamReader::Characters) {
      const QString merged = reader.text().toString();
      if (reader.isCDATA()) {
        // CDATA text is taken exactly as the parser gives it.
        texts.append({merged, merged});
      } else {
        // The reader has looked one character ahead, the "<" that ends the
        // text.
        QStringView raw = QStringView(xml).mid(tokenStart, reader.characterOffset() - tokenStart);
        if (raw.endsWith(u'<'))
          raw.chop(1);
        texts.append({merged, TextAsWritten(raw, merged)});
      }
    }
    // Each token's spelling runs from the previous token's end offset to the reader's current
    // offset.
    tokenStart = reader.characterOffset();
  }
  return texts;
}

// ---------------------------------------------------------------- writing

QString TcData::GetStateAttribute() const
{
  // edsDB writes no attribute; other states write their name from DataStateNames.
  if (m_state == edsDB)
    return {};
  const QString name = m_state <= edsDeleted ? DataStateNames[m_state] : QString();
  return u" STATE=\"%1\""_s.arg(name);
}

QString TcData::GetXML() const
{
  // A node without a definition writes nothing.
  if (!m_metaData)
    return {};
  struct Frame
  {
    const TcData *Node;
    int Level;
    QString Name;
    QList<const TcData *> Children;
    QStringList Trailing;
    qsizetype Next = 0;
    bool Wrote = false;
  };
  QString out;
  std::vector<Frame> open;

  auto start = [&](const TcData *node, int level) {
    QString name;
    QString tag = Tabs(level) + u'<' + StartOfElement(node, &name) + PositionAttributes(node);
    if (IsTreeRoot(node))
      tag += RootAttributes(node);
    const QString state = node->GetStateAttribute();
    const QString value = EncodeDocumentText(node->GetValue());
    QList<const TcData *> children = WrittenChildren(node);
    QStringList trailing = TrailingLines(node, level);
    // A node with no children and no trailing lines closes on its own line: either self-closing
    // when it has no value, or with the value between the tags. Any other node leaves a frame open
    // until its children are written.
    if (children.isEmpty() && trailing.isEmpty()) {
      if (value.isEmpty())
        out += tag + u' ' + state + u"/>"_s;
      else
        out += tag + state + u'>' + value + u"</"_s + name + u'>';
      return;
    }
    // The value runs straight into the first child line.
    out += tag + state + u'>' + (value.isEmpty() ? LineEnd : value);
    open.push_back({node, level, name, std::move(children), std::move(trailing)});
  };

  start(this, 0);
  while (!open.empty()) {
    // A reference into the vector: start can push a frame and move the elements. For that reason
    // the loop continues straight after start without touching frame again.
    Frame &frame = open.back();
    if (frame.Next < frame.Children.size()) {
      // Line ends go between entries only. The opening tag already ended with a line end or the
      // value.
      if (frame.Wrote)
        out += LineEnd;
      frame.Wrote = true;
      const TcData *child = frame.Children.at(frame.Next++);
      start(child, frame.Level + 1);
      continue;
    }
    for (const QString &line : std::as_const(frame.Trailing)) {
      if (frame.Wrote)
        out += LineEnd;
      frame.Wrote = true;
      out += line;
    }
    // The closing tag always stands on its own line at the node's indentation.
    out += LineEnd + Tabs(frame.Level) + u"</"_s + frame.Name + u'>';
    open.pop_back();
  }
  return out;
}

bool TcData::IsGraphNode(const TcMetaDataPreferences *preferences) const
{
  // A node is a graph node when its definition has a display child with TYPE="GRAPH" and the
  // preferences enable that definition's name.
  if (!m_metaData)
    return false;
  bool graph = false;
  for (TcBag *item : m_metaData->Items())
    if (auto *child = dynamic_cast<TcMetaData *>(item);
        child && child->Kind() == ekDisplay && child->GetAttributeValue(u"TYPE"_s) == u"GRAPH"_s) {
      graph = true;
      break;
    }
  return graph && IsPreferenceEnabled(preferences, m_metaData->Name());
}

QString TcData::GetGraphXML() const
{
  // Eligibility is cached per definition, so IsGraphNode runs once per definition and not once per
  // node.
  const TcMetaDataPreferences *preferences = m_metaData ? m_metaData->GetPreferences() : nullptr;
  QHash<const TcMetaData *, bool> eligible;
  auto isEligible = [&](const TcData *node) {
    if (!node || !node->m_metaData)
      return false;
    auto known = eligible.constFind(node->m_metaData);
    if (known == eligible.constEnd())
      known = eligible.insert(node->m_metaData, node->IsGraphNode(preferences));
    return known.value();
  };
  auto hasEligiblePartner = [&](const TcBag &list) {
    for (TcBag *item : list.Items())
      if (auto *entry = dynamic_cast<const TcData *>(item); entry && isEligible(entry->ObjectInstance()))
        return true;
    return false;
  };
  auto append = [](QString &body, const QString &text) {
    if (text.isEmpty())
      return;
    if (!body.isEmpty())
      body += LineEnd;
    body += text;
  };

  struct Frame
  {
    const TcData *Node;
    int Level;
    bool Graph;
    QString Body;
    qsizetype Next = 0;
  };
  auto open = [&](const TcData *node, int level) {
    // A node is drawn only when it is eligible and at least one object it supports or depends upon
    // is eligible too. An eligible table without such a partner is written only if something below
    // it is drawn.
    const bool graph = isEligible(node) && (hasEligiblePartner(node->m_providesSupportTo) ||
                                            hasEligiblePartner(node->m_dependsUpon));
    Frame frame{node, level, graph, {}};
    if (graph)
      if (const QString display = node->GetDisplayText(); !display.isEmpty())
        frame.Body = Tabs(level + 1) + u"<value>"_s + EncodeDocumentText(display) + u"</value>"_s;
    return frame;
  };

  std::vector<Frame> frames;
  frames.push_back(open(this, 0));
  QString result;
  while (!frames.empty()) {
    Frame &frame = frames.back();
    const TcData *node = frame.Node;
    if (frame.Next < node->GetCount()) {
      // Items that are not TcData are skipped, but they still advance Next.
      auto *child = dynamic_cast<const TcData *>(node->GetItem(frame.Next++));
      if (child) {
        const int level = frame.Level + 1;
        frames.push_back(open(child, level));
      }
      continue;
    }
    // Each dependency of a drawn node becomes a link carrying the target object's tag.
    if (frame.Graph)
      for (TcBag *item : node->m_dependsUpon.Items())
        if (auto *entry = dynamic_cast<const TcData *>(item))
          if (const TcData *object = entry->ObjectInstance())
            append(frame.Body,
                   Tabs(frame.Level + 1) + u"<link code=\"%1\" type=\"1\" />"_s.arg(object->GetTag()));

    QString text;
    const bool root = IsTreeRoot(node);
    // Non-drawn nodes with an empty body vanish. A non-drawn, non-root node with a body passes its
    // children's text up without a wrapper, so drawn nodes end up nested under their nearest drawn
    // ancestor. A drawn node with no body is self-closing.
    if (!frame.Body.isEmpty() || frame.Graph) {
      QString tag = Tabs(frame.Level) + u"<node code=\"%1\""_s.arg(node->GetTag());
      if (node->m_metaData)
        tag += u" meta=\""_s + EncodeDocumentText(node->m_metaData->Name()) + u'"';
      tag += PositionAttributes(node);
      if (node->m_icon != -1)
        tag += u" icon=\"%1\""_s.arg(node->m_icon);
      if (root)
        tag += SchemaAttributes();
      if (frame.Body.isEmpty())
        text = tag + u"/>"_s + LineEnd;
      else if (frame.Graph || root)
        text = tag + u'>' + LineEnd + frame.Body + LineEnd + Tabs(frame.Level) + u"</node>"_s;
      else
        text = frame.Body;
    }
    // The frame is popped before its text goes into the parent's body; the root's text becomes the
    // result.
    frames.pop_back();
    if (frames.empty())
      result = text;
    else
      append(frames.back().Body, text);
  }
  return result;
}

// ---------------------------------------------------------------- reading

void TcData::SetXML(const QString &xml)
{
  {
    // The inner block ends the handler's life before the state and dependencies are set.
    TSAXContentHandler_Data handler(this, ReadDocumentTexts(xml));
    TcXmlReadOptions options;
    // Characters calls are paired with the scanned texts by count, so a text run must reach the
    // handler in one call.
    options.SplitAtEntityReferences = false;
    // On a parse error, the nodes read so far and the extra attributes are cleared and a fatal
    // message is recorded. The tree is still set to edsDB and its dependencies resolved.
    if (const std::optional<QString> error = ParseXmlDocument(xml, handler, options)) {
      Clear();
      m_extraAttributes.clear();
      if (m_metaData)
        m_metaData->AddMessage(emlFatalError, u"Error occured while loading XML: %1"_s.arg(*error), xml);
      ReportXmlError(*error);
    }
  }
  SetState(edsDB);
  SetDependencies();
}

TSAXContentHandler_Data::TSAXContentHandler_Data(TcData *root, QList<TcDocumentText> texts)
    : m_root(root), m_rootDefinition(root ? root->MetaData() : nullptr), m_texts(std::move(texts))
{
  // The root is pushed first, so the document element finds it as the top of the stack.
  SetRoot(root);
  PushEntry(root);
}

void TSAXContentHandler_Data::PushEntry(TcObject *node)
{
  Push(node);
  // m_pending parallels the node stack with one text buffer per open element, null entries
  // included. This keeps both stacks the same depth.
  m_pending.emplace_back();
}

void TSAXContentHandler_Data::FlushText()
{
  // Text is handed over before each child starts and at each end tag. Text on both sides of a
  // child is therefore appended to the node in separate pieces.
  if (m_pending.empty() || m_pending.back().isEmpty())
    return;
  const QString text = DecodeStoredText(m_pending.back());
  m_pending.back().clear();
  if (auto *data = dynamic_cast<TcData *>(Top()))
    data->AppendStoredText(text);
  else if (TcObject *top = Top())
    top->SetValue(top->GetValue() + text);
}

void TSAXContentHandler_Data::Characters(const QString &text)
{
  // The index advances even when the text is dropped, keeping calls and entries aligned. When the
  // parser's text differs from the entry, only text holding more than white space is kept.
  const qsizetype index = m_nextText++;
  QString read;
  if (index < m_texts.size() && m_texts.at(index).Merged == text)
    read = m_texts.at(index).Text;
  else if (HoldsText(text))
    read = text;
  // Text under a null entry is dropped.
  if (!read.isEmpty() && !m_pending.empty() && Top())
    m_pending.back() += read;
}

void TSAXContentHandler_Data::EndElement(const QString &namespaceUri, const QString &localName,
                                         const QString &qualifiedName)
{
  FlushText();
  TSAXContentHandler_Custom::EndElement(namespaceUri, localName, qualifiedName);
  // The buffer is popped after the base handler pops its node, so both stacks stay in step.
  if (!m_pending.empty())
    m_pending.pop_back();
}

TcMetaData *TSAXContentHandler_Data::ElementDefinition(const TcData *parent, const QString &name)
{
  // Elements under a node without a definition are looked up from the root's definition.
  const TcMetaData *base = parent && parent->MetaData() ? parent->MetaData() : m_rootDefinition;
  if (!base)
    return nullptr;
  const std::pair<const TcMetaData *, QString> key{base, name};
  // The result is cached per definition and name, including null. A repeated unknown element
  // therefore costs one search.
  if (auto known = m_definitions.constFind(key); known != m_definitions.constEnd())
    return known.value();
  TcMetaData *found = nullptr;
  for (TcBag *item : base->Items())
    if (auto *child = dynamic_cast<TcMetaData *>(item);
        child && IsInstanceKind(child->Kind()) && SameText(child->Name(), name)) {
      found = child;
      break;
    }
  // Next, each child definition is searched for an instance-kind entry of that name. Only after
  // that is the whole definition tree searched from its meta root.
  for (qsizetype i = 0; !found && i < base->GetCount(); ++i)
    if (auto *child = dynamic_cast<TcMetaData *>(base->GetItem(i)))
      found = child->FindByKindAndName(InstanceKinds, name);
  if (!found) {
    const TcMetaData *root = m_rootDefinition ? m_rootDefinition->MetaRoot() : base->MetaRoot();
    found = root->LookupNameOfKind(InstanceKinds, name);
  }
  m_definitions.insert(key, found);
  return found;
}

void TSAXContentHandler_Data::StartElement(const QString &, const QString &localName, const QString &,
                                           const TcXmlAttributes &attributes)
{
  FlushText();
  const bool documentElement = !m_started;
  m_started = true;
  TcObject *top = Top();
  auto *parent = dynamic_cast<TcData *>(top);
  // Everything under a null entry or an alert is pushed as null, which skips the whole subtree
  // while keeping the stacks balanced.
  if (!parent) {
    // Inside a skipped element or an alert: nothing of it is read.
    PushEntry(nullptr);
    return;
  }

  if (SameText(localName, u"ALERT"_s)) {
    const QString ruleName = AttributeText(attributes, u"NAME"_s);
    TcMetaData *rule =
        parent->MetaData() && !ruleName.isEmpty() ? RuleNamed(parent->MetaData(), ruleName) : nullptr;
    // An alert with an empty or unknown rule name pushes null, so its text is dropped.
    PushEntry(rule ? parent->AddRuleResult(rule, {}) : nullptr);
    return;
  }
  if (SameText(localName, u"DEPENDENCY"_s)) {
    // A target's value may be empty; the definition path may not.
    const TcXmlAttribute *name = FindAttribute(attributes, u"NAME"_s);
    const QString object = AttributeText(attributes, u"OBJECT"_s);
    // Only the declaration is recorded; the element's content is skipped.
    if (name && !object.isEmpty())
      parent->DeclareDependency(DecodeStoredText(name->Value), object);
    PushEntry(nullptr);
    return;
  }

  const TcXmlAttribute *meta =
      localName == GenericInstanceElement ? FindAttribute(attributes, u"META"_s) : nullptr;
  const QString name = meta ? DecodeStoredText(meta->Value) : localName;
  TcMetaData *definition = ElementDefinition(parent, name);
  TcData *node = nullptr;
  // The first element becomes the root itself when its definition is unknown, when it is the
  // root's own, or when it carries XML or engine. Those two attributes are written by
  // RootAttributes and SchemaAttributes. Any other first element becomes a child of the root.
  if (documentElement && parent == m_root &&
      (!definition || definition == m_root->MetaData() || FindAttribute(attributes, u"XML"_s) ||
       FindAttribute(attributes, u"engine"_s))) {
    node = m_root;
  } else if (definition) {
    node = new TcData(parent);
    parent->Add(node);
    node->SetMetaData(definition);
  } else {
    PushEntry(nullptr);
    return;
  }

  // The META attribute is recognised by address and skipped. Attributes other than X, Y and XML,
  // such as STATE, DATE and engine, are kept as "name=value" in ExtraAttributes.
  for (const TcXmlAttribute &attribute : attributes) {
    const QString &attributeName = attribute.QualifiedName;
    if (&attribute == meta)
      continue;
    if (SameText(attributeName, u"X"_s)) {
      node->SetX(CoordinateValue(attribute.Value));
    } else if (SameText(attributeName, u"Y"_s)) {
      node->SetY(CoordinateValue(attribute.Value));
    } else if (SameText(attributeName, u"XML"_s)) {
      // An empty path (a document written without a connection) does not
      // replace the one the workspace knows.
      const QString path = DecodeStoredText(attribute.Value);
      TcConnection *connection = m_rootDefinition ? m_rootDefinition->GetConnection() : nullptr;
      if (connection && !path.isEmpty())
        connection->SetMetaFile(path);
    } else {
      node->ExtraAttributes().append(attributeName + u'=' + DecodeStoredText(attribute.Value));
    }
  }
  PushEntry(node);
}
