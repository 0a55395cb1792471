#include "engine/instances/DataXml.h"

#include "engine/definitions/MetaDataPreferences.h"
#include "engine/instances/DataInternal.h"
#include "engine/running/Connection.h"
#include "foundation/TextRoutines.h"
#include "platform/Exception.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QVarLengthArray>
#include <QXmlStreamReader>
#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr TcKindSet InstanceKinds = KindSet({ekObject, ekField});
const QString LineEnd = u"\r\n"_s;

QString Tabs(int count)
{
  return QString(qsizetype(qMax(count, 0)), u'\t');
}

bool CannotStandInXml(char16_t c)
{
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
  return SameText(name, u"ALERT"_s) || SameText(name, u"DEPENDENCY"_s);
}

// The element name of a node and, when the definition's Name cannot be one,
// the META attribute that carries it.
QString StartOfElement(const TcData *node, QString *name)
{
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
  return !owner || owner == node;
}

QString PositionAttributes(const TcData *node)
{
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
  const QString date = QDateTime::currentDateTime().toString(u"MM/dd/yyyy hh:mm:ss"_s);
  return u" XML=\""_s + EncodeDocumentText(metaFile) + u"\" DATE=\""_s + date + u'"' + SchemaAttributes();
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

// The element's text as the document spells it: the writer's line breaks and
// tabs are literal, a value's are references, so the literal ones are left
// out before decoding. A piece that is only line breaks and blanks is
// indentation. When the spelling does not decode to what the reader saw (a
// CDATA section, a reference to an undeclared entity) the reader's text is
// taken, unless it is only white space.
QString TextAsWritten(QStringView raw, const QString &merged)
{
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
  return lineBreak && OnlyBlanks(text) ? QString() : text;
}

// Text with no reference, tab or line break: as written, it is the text
// itself, and TextAsWritten would give it back unchanged. Most values of a
// large document (names, numbers) are such text.
bool IsPlainText(QStringView raw)
{
  for (QChar c : raw)
    if (c == u'&' || c == u'\r' || c == u'\n' || c == u'\t')
      return false;
  return true;
}

// Blanks, tabs and line breaks with a line break among them: what
// TextAsWritten leaves out, found without building any text (a document has
// such a run between every two tags).
bool IsIndentation(QStringView raw)
{
  bool lineBreak = false;
  for (QChar c : raw) {
    if (c == u'\r' || c == u'\n')
      lineBreak = true;
    else if (c != u' ' && c != u'\t')
      return false;
  }
  return lineBreak;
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
  return ok ? value : 0;
}

TcMetaData *RuleNamed(const TcMetaData *definition, const QString &name)
{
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
  if (std::none_of(text.cbegin(), text.cend(), needsEscape))
    return XmlEncode(text);
  QString escaped;
  escaped.reserve(text.size() + 8);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      escaped += c;
      escaped += text.at(++i);
      continue;
    }
    if (needsEscape(c)) {
      escaped += QChar(StoredTextEscape);
      escaped += u"%1"_s.arg(uint(c.unicode()), 4, 16, QLatin1Char('0')).toUpper();
      continue;
    }
    escaped += c;
  }
  return XmlEncode(escaped);
}

QString DecodeStoredText(const QString &text)
{
  qsizetype at = text.indexOf(QChar(StoredTextEscape));
  if (at < 0)
    return text;
  QString decoded;
  decoded.reserve(text.size());
  qsizetype from = 0;
  while (at >= 0) {
    decoded += QStringView(text).mid(from, at - from);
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

// ---------------------------------------------------------------- writing

QString TcData::GetStateAttribute() const
{
  if (m_state == edsDB)
    return {};
  const QString name = m_state <= edsDeleted ? DataStateNames[m_state] : QString();
  return u" STATE=\"%1\""_s.arg(name);
}

namespace {

// Writes instance elements by appending to one text: a large schema has a
// million of them, so no list or text is made per element. The children of
// a node with very many are written by several threads, each into a text of
// its own, joined in order: the tree is only read.
class TcInstanceWriter final
{
public:
  explicit TcInstanceWriter(bool parallel) : m_parallel(parallel) {}

  QString &Text() { return m_out; }

  void Subtree(const TcData *root, int rootLevel)
  {
    std::vector<Frame> open;
    Start(root, rootLevel, open);
    while (!open.empty()) {
      Frame &frame = open.back();
      const QList<TcBag *> &items = frame.Node->Items();
      if (m_parallel && frame.Next == 0 && items.size() >= ParallelChildren) {
        Children(frame);
        continue;
      }
      while (frame.Next < items.size() && !WrittenChild(items.at(frame.Next)))
        ++frame.Next;
      if (frame.Next < items.size()) {
        if (frame.Wrote)
          m_out += LineEnd;
        frame.Wrote = true;
        const TcData *child = WrittenChild(items.at(frame.Next++));
        Start(child, frame.Level + 1, open);
        continue;
      }
      End(frame);
      open.pop_back();
    }
  }

private:
  static constexpr qsizetype ParallelChildren = 2048;

  struct Frame
  {
    const TcData *Node;
    int Level;
    QString Name;
    qsizetype Next = 0;
    bool Wrote = false;
  };

  static const TcData *WrittenChild(const TcBag *item)
  {
    const auto *child = AsData(item);
    return child && child->MetaData() ? child : nullptr;
  }

  static bool HasTrailing(const TcData *node)
  {
    return std::any_of(node->Alerts().Items().cbegin(), node->Alerts().Items().cend(),
                       [](const TcBag *item) { return dynamic_cast<const TcRuleResult *>(item); }) ||
           std::any_of(node->DependsUpon().Items().cbegin(), node->DependsUpon().Items().cend(),
                       [](const TcBag *item) { return AsData(item); });
  }

  void Tabs(int count)
  {
    if (count > 0)
      m_out.resize(m_out.size() + count, u'\t');
  }

  void Encoded(const QString &value)
  {
    const bool plain = std::all_of(value.cbegin(), value.cend(), [](QChar c) {
      const char16_t u = c.unicode();
      return u >= 32 && u < 128 && u != u'&' && u != u'<' && u != u'>' && u != u'"';
    });
    if (plain)
      m_out += value;
    else
      m_out += EncodeDocumentText(value);
  }

  void Start(const TcData *node, int level, std::vector<Frame> &open)
  {
    auto element = m_elements.find(node->MetaData());
    if (element == m_elements.end()) {
      QString name;
      const QString opening = StartOfElement(node, &name);
      element = m_elements.insert(node->MetaData(), {name, opening});
    }
    Tabs(level);
    m_out += u'<';
    m_out += element->second;
    if (node->X() != -1 || node->Y() != -1)
      m_out += PositionAttributes(node);
    if (IsTreeRoot(node))
      m_out += RootAttributes(node);
    const QString state = node->GetStateAttribute();
    const QString &value = node->GetValue();
    const bool children = std::any_of(node->Items().cbegin(), node->Items().cend(),
                                      [](const TcBag *item) { return WrittenChild(item) != nullptr; });
    if (!children && !HasTrailing(node)) {
      if (value.isEmpty()) {
        m_out += u' ';
        m_out += state;
        m_out += u"/>"_s;
      } else {
        m_out += state;
        m_out += u'>';
        Encoded(value);
        m_out += u"</"_s;
        m_out += element->first;
        m_out += u'>';
      }
      return;
    }
    // The value runs straight into the first child line.
    m_out += state;
    m_out += u'>';
    if (value.isEmpty())
      m_out += LineEnd;
    else
      Encoded(value);
    open.push_back({node, level, element->first});
  }

  // The alerts and the dependencies follow the child elements.
  void End(Frame &frame)
  {
    const auto line = [&](const QString &element) {
      if (frame.Wrote)
        m_out += LineEnd;
      frame.Wrote = true;
      Tabs(frame.Level + 1);
      m_out += element;
    };
    for (TcBag *item : frame.Node->Alerts().Items())
      if (auto *alert = dynamic_cast<const TcRuleResult *>(item))
        line(AlertElement(alert));
    for (TcBag *item : frame.Node->DependsUpon().Items())
      if (auto *target = AsData(item))
        line(DependencyElement(target));
    m_out += LineEnd;
    Tabs(frame.Level);
    m_out += u"</"_s;
    m_out += frame.Name;
    m_out += u'>';
  }

  void Children(Frame &frame)
  {
    std::vector<const TcData *> children;
    for (const TcBag *item : frame.Node->Items())
      if (const TcData *child = WrittenChild(item))
        children.push_back(child);
    frame.Next = frame.Node->Items().size();
    if (children.empty())
      return;
    std::vector<QString> texts(MaxSlices);
    RunInSlices(children.size(), 0, [&](size_t slice, size_t first, size_t last) {
      TcInstanceWriter writer(false);
      for (size_t i = first; i < last; ++i) {
        if (i > first)
          writer.m_out += LineEnd;
        writer.Subtree(children[i], frame.Level + 1);
      }
      texts[slice] = std::move(writer.m_out);
    });
    for (const QString &text : texts) {
      if (text.isEmpty())
        continue;
      if (frame.Wrote)
        m_out += LineEnd;
      frame.Wrote = true;
      m_out += text;
    }
  }

  bool m_parallel;
  QString m_out;
  QHash<const TcMetaData *, std::pair<QString, QString>> m_elements;
};

} // namespace

QString TcData::GetXML() const
{
  if (!m_metaData)
    return {};
  TcInstanceWriter writer(true);
  writer.Subtree(this, 0);
  return std::move(writer.Text());
}

bool TcData::IsGraphNode(const TcMetaDataPreferences *preferences) const
{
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

namespace {

QString GraphDocument(const TcData &self, const TcGraphRootAttributes *rootAs,
                      std::vector<const TcData *> *nodes, const std::atomic<bool> *stop = nullptr)
{
  // A stop asked for is looked at every so many instances: a million take a
  // second to walk.
  unsigned steps = 0;
  const auto stopped = [&] { return stop && (++steps & 1023) == 0 && stop->load(std::memory_order_relaxed); };
  // Only reads: the display texts of the tables under a large schema look
  // up the schema's fields once, not once per table.
  const TcDataReadScope scope;
  const TcMetaDataPreferences *preferences = self.MetaData() ? self.MetaData()->GetPreferences() : nullptr;
  QHash<const TcMetaData *, bool> eligible;
  auto isEligible = [&](const TcData *node) {
    if (!node || !node->MetaData())
      return false;
    auto known = eligible.constFind(node->MetaData());
    if (known == eligible.constEnd())
      known = eligible.insert(node->MetaData(), node->IsGraphNode(preferences));
    return known.value();
  };

  // The definitions declare most dependencies on sub-objects (a foreign key's
  // referenced table, the tables a view reads), which are not drawn. So a
  // dependency is drawn between the nearest graph-eligible instances at or
  // above its holder and its target, and these two are the graph's nodes.
  // The whole tree is searched: holders outside this subtree make nodes of
  // their targets inside it.
  QHash<const TcData *, const TcData *> nearest;
  auto nearestOf = [&](const TcData *node) -> const TcData * {
    QList<const TcData *> path;
    const TcData *found = nullptr;
    for (; node; node = node->DataOwner()) {
      if (auto known = nearest.constFind(node); known != nearest.constEnd()) {
        found = known.value();
        break;
      }
      path.append(node);
      if (isEligible(node)) {
        found = node;
        break;
      }
    }
    for (const TcData *visited : std::as_const(path))
      nearest.insert(visited, found);
    return found;
  };

  QHash<const TcData *, QList<const TcData *>> links;
  using Link = std::pair<const TcData *, const TcData *>;
  QSet<Link> drawn;
  QSet<const TcData *> members;
  auto addLink = [&](const TcData *from, const TcData *to) {
    if (!drawn.contains(Link(from, to))) {
      drawn.insert(Link(from, to));
      links[from].append(to);
    }
  };
  const TcData *top = &self;
  while (const TcData *owner = top->DataOwner())
    top = owner;
  std::vector<std::pair<const TcData *, const TcData *>> pending{{top, nullptr}};
  while (!pending.empty()) {
    if (stopped())
      return {};
    const auto [holder, above] = pending.back();
    pending.pop_back();
    // Not remembered for every node: the lookups below are a few, the nodes
    // a million.
    const TcData *source = isEligible(holder) ? holder : above;
    for (TcBag *item : holder->DependsUpon().Items()) {
      auto *entry = AsData(item);
      if (!entry)
        continue;
      if (const TcData *target = nearestOf(entry)) {
        if (source && target != source) {
          addLink(source, target);
          members.insert(source);
          members.insert(target);
        }
      } else if (source == holder) {
        // An eligible holder still links to an object that is not drawn,
        // although that link alone does not make it a node.
        if (const TcData *object = entry->ObjectInstance())
          addLink(holder, object);
      }
    }
    const QList<TcBag *> &items = holder->Items();
    for (qsizetype i = items.size() - 1; i >= 0; --i)
      if (auto *child = AsData(items.at(i)))
        pending.push_back({child, source});
  }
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
    const bool graph = members.contains(node);
    Frame frame{node, level, graph, {}};
    if (graph)
      if (const QString display = node->GetDisplayText(); !display.isEmpty())
        frame.Body = Tabs(level + 1) + u"<value>"_s + EncodeDocumentText(display) + u"</value>"_s;
    return frame;
  };

  std::vector<Frame> frames;
  frames.push_back(open(&self, 0));
  QString result;
  while (!frames.empty()) {
    if (stopped())
      return {};
    Frame &frame = frames.back();
    const TcData *node = frame.Node;
    if (frame.Next < node->GetCount()) {
      auto *child = AsData(node->GetItem(frame.Next++));
      if (child) {
        const int level = frame.Level + 1;
        frames.push_back(open(child, level));
      }
      continue;
    }
    if (frame.Graph)
      for (const TcData *target : links.value(node))
        append(frame.Body,
               Tabs(frame.Level + 1) + u"<link code=\"%1\" type=\"1\" />"_s.arg(target->GetTag()));

    QString text;
    const bool root = IsTreeRoot(node);
    if (!frame.Body.isEmpty() || frame.Graph) {
      TcGraphRootAttributes own{node->GetTag(), node->X(), node->Y(), node->Icon()};
      const TcGraphRootAttributes &attributes = rootAs && node == &self ? *rootAs : own;
      QString tag = Tabs(frame.Level) + u"<node code=\"%1\""_s.arg(attributes.Code);
      if (node->MetaData())
        tag += u" meta=\""_s + EncodeDocumentText(node->MetaData()->Name()) + u'"';
      if (attributes.X != -1 || attributes.Y != -1)
        tag += u" X=\"%1\" Y=\"%2\""_s.arg(attributes.X).arg(attributes.Y);
      if (attributes.Icon != -1)
        tag += u" icon=\"%1\""_s.arg(attributes.Icon);
      if (root)
        tag += SchemaAttributes();
      if (nodes && node != &self && (frame.Body.isEmpty() || frame.Graph || root))
        nodes->push_back(node);
      if (frame.Body.isEmpty())
        text = tag + u"/>"_s + LineEnd;
      else if (frame.Graph || root)
        text = tag + u'>' + LineEnd + frame.Body + LineEnd + Tabs(frame.Level) + u"</node>"_s;
      else
        text = frame.Body;
    }
    frames.pop_back();
    if (frames.empty())
      result = text;
    else
      append(frames.back().Body, text);
  }
  return result;
}

} // namespace

QString TcData::GetGraphXML() const
{
  return GraphDocument(*this, nullptr, nullptr);
}

QString GraphXMLAs(const TcData &tree, const TcGraphRootAttributes &root, std::vector<const TcData *> *nodes,
                   const std::atomic<bool> *stop)
{
  return GraphDocument(tree, &root, nodes, stop);
}

// ---------------------------------------------------------------- reading

namespace {

QString PositionedError(const QXmlStreamReader &reader, const QString &message)
{
  return u"Line %1, column %2: %3"_s.arg(reader.lineNumber()).arg(reader.columnNumber()).arg(message);
}

} // namespace

// ---------------------------------------------------------------- the written form

namespace {

// The form the writer gives a document: elements with ASCII names, their
// attributes in double or single quotes, text with the predefined and
// numeric references, and nothing else (no declaration, document type,
// comment, processing instruction or CDATA section). A large schema cache
// is read several times faster by this scanner than by the general reader;
// anything else, and anything not well-formed, goes to the general reader,
// which reads it as before and says what is wrong.
class TcWrittenForm final
{
public:
  explicit TcWrittenForm(QStringView xml) : m_xml(xml) {}

  // Whether the whole document is in the written form and well-formed.
  bool Check(int maxDepth);
  // Reads it into the handler as the general reader would.
  TcInstanceReading Read(TSAXContentHandler_Data &handler, const TcDocumentGate &gate);

private:
  struct TsTag
  {
    QStringView Name;
    bool Empty = false;
    TcXmlAttributes Attributes;
  };

  static bool IsNameStart(QChar c)
  {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_';
  }
  static bool IsNameChar(QChar c)
  {
    const char16_t u = c.unicode();
    return IsNameStart(c) || (u >= u'0' && u <= u'9') || u == u'-' || u == u'.';
  }
  static bool IsSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
  static bool IsCharCode(quint32 code)
  {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
  }

  QStringView Name();
  void SkipSpace()
  {
    while (m_at < m_xml.size() && IsSpace(m_xml[m_at]))
      ++m_at;
  }
  // A reference at m_at (on its '&') that the general reader resolves.
  bool Reference();
  // A character of text or of an attribute value at m_at, with what it
  // takes (a surrogate pair, a reference); false when it cannot stand there.
  bool Character(bool inAttribute);
  // A start tag from m_at (after its '<'); with attributes when wanted.
  bool StartTag(TsTag &tag, bool attributes);

  QStringView m_xml;
  qsizetype m_at = 0;
  QString m_xsiNamespace;
};

QStringView TcWrittenForm::Name()
{
  const qsizetype start = m_at;
  if (m_at >= m_xml.size() || !IsNameStart(m_xml[m_at]))
    return {};
  while (m_at < m_xml.size() && IsNameChar(m_xml[m_at]))
    ++m_at;
  return m_xml.mid(start, m_at - start);
}

bool TcWrittenForm::Reference()
{
  const QStringView rest = m_xml.mid(m_at + 1);
  for (const QStringView entity : {u"lt;", u"gt;", u"amp;", u"quot;", u"apos;"})
    if (rest.startsWith(entity)) {
      m_at += entity.size() + 1;
      return true;
    }
  // A character reference, decimal or hexadecimal, to a character a
  // document may hold.
  if (!rest.startsWith(u'#'))
    return false;
  const bool hex = rest.size() > 1 && rest[1] == u'x';
  qsizetype i = hex ? 2 : 1;
  const qsizetype digits = i;
  quint32 code = 0;
  for (; i < rest.size() && code <= 0x10FFFF; ++i) {
    const char16_t c = rest[i].unicode();
    int digit = -1;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (hex && c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else if (hex && c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    if (digit < 0)
      break;
    code = code * (hex ? 16 : 10) + quint32(digit);
  }
  if (i == digits || i >= rest.size() || rest[i] != u';' || !IsCharCode(code))
    return false;
  m_at += i + 2;
  return true;
}

bool TcWrittenForm::Character(bool inAttribute)
{
  const QChar c = m_xml[m_at];
  if (c == u'&')
    return Reference();
  if (c.isHighSurrogate()) {
    if (m_at + 1 >= m_xml.size() || !m_xml[m_at + 1].isLowSurrogate())
      return false;
    m_at += 2;
    return true;
  }
  // Blanks other than the space are made spaces in an attribute value.
  if (c.isLowSurrogate() || !IsCharCode(c.unicode()) ||
      (inAttribute && (c == u'\t' || c == u'\r' || c == u'\n' || c == u'<')))
    return false;
  // "]]>" ends nothing in text: the general reader refuses it.
  if (!inAttribute && c == u'>' && m_at >= 2 && m_xml[m_at - 1] == u']' && m_xml[m_at - 2] == u']')
    return false;
  ++m_at;
  return true;
}

bool TcWrittenForm::StartTag(TsTag &tag, bool attributes)
{
  tag.Name = Name();
  if (tag.Name.isEmpty())
    return false;
  tag.Empty = false;
  if (!tag.Attributes.isEmpty())
    tag.Attributes.clear();
  QVarLengthArray<QStringView, 8> names;
  bool declaresXsi = false;
  for (;;) {
    const qsizetype before = m_at;
    SkipSpace();
    if (m_at >= m_xml.size())
      return false;
    if (m_xml[m_at] == u'>') {
      ++m_at;
      break;
    }
    if (m_xml[m_at] == u'/') {
      if (m_at + 1 >= m_xml.size() || m_xml[m_at + 1] != u'>')
        return false;
      m_at += 2;
      tag.Empty = true;
      break;
    }
    if (m_at == before)
      return false;
    // An attribute: a plain name, the xsi namespace's declaration, or a name
    // in it.
    const qsizetype nameStart = m_at;
    const QStringView prefix = Name();
    bool qualified = false;
    if (m_at < m_xml.size() && m_xml[m_at] == u':') {
      if (prefix != u"xmlns" && prefix != u"xsi")
        return false;
      ++m_at;
      if (Name().isEmpty())
        return false;
      qualified = true;
    } else if (prefix.isEmpty() || prefix == u"xmlns") {
      return false;
    }
    const QStringView name = m_xml.mid(nameStart, m_at - nameStart);
    if (std::find(names.cbegin(), names.cend(), name) != names.cend())
      return false;
    names.append(name);
    SkipSpace();
    if (m_at >= m_xml.size() || m_xml[m_at] != u'=')
      return false;
    ++m_at;
    SkipSpace();
    if (m_at >= m_xml.size() || (m_xml[m_at] != u'"' && m_xml[m_at] != u'\''))
      return false;
    const QChar quote = m_xml[m_at++];
    const qsizetype valueStart = m_at;
    while (m_at < m_xml.size() && m_xml[m_at] != quote)
      if (!Character(true))
        return false;
    if (m_at >= m_xml.size())
      return false;
    const QStringView value = m_xml.mid(valueStart, m_at - valueStart);
    ++m_at;
    if (qualified && prefix == u"xmlns") {
      // The general reader takes a namespace declaration for no attribute.
      declaresXsi = true;
      m_xsiNamespace = XmlDecode(value.toString());
      continue;
    }
    if (attributes) {
      TcXmlAttribute attribute;
      attribute.QualifiedName = name.toString();
      attribute.Value = XmlDecode(value.toString());
      if (qualified) {
        attribute.LocalName = name.mid(prefix.size() + 1).toString();
      } else {
        attribute.LocalName = attribute.QualifiedName;
      }
      tag.Attributes.append(std::move(attribute));
    }
  }
  // A name in the xsi namespace needs its declaration: the writer puts both
  // on the document element only.
  for (const QStringView name : std::as_const(names))
    if (name.startsWith(u"xsi:") && !declaresXsi)
      return false;
  for (TcXmlAttribute &attribute : tag.Attributes)
    if (attribute.QualifiedName.startsWith(u"xsi:"_s))
      attribute.NamespaceUri = m_xsiNamespace;
  return true;
}

bool TcWrittenForm::Check(int maxDepth)
{
  m_at = 0;
  std::vector<QStringView> open;
  bool ended = false;
  TsTag tag;
  while (m_at < m_xml.size()) {
    const QChar c = m_xml[m_at];
    if (c != u'<') {
      // The writer puts nothing outside the document element.
      if (open.empty())
        return false;
      // Most text is printable ASCII without references.
      while (m_at < m_xml.size() && m_xml[m_at].unicode() >= 0x20 && m_xml[m_at].unicode() < 0x7F &&
             m_xml[m_at] != u'<' && m_xml[m_at] != u'&' && m_xml[m_at] != u'>')
        ++m_at;
      if (m_at < m_xml.size() && m_xml[m_at] != u'<' && !Character(false))
        return false;
      continue;
    }
    ++m_at;
    if (m_at < m_xml.size() && m_xml[m_at] == u'/') {
      ++m_at;
      const QStringView name = Name();
      SkipSpace();
      if (open.empty() || name != open.back() || m_at >= m_xml.size() || m_xml[m_at] != u'>')
        return false;
      ++m_at;
      open.pop_back();
      ended = open.empty();
      continue;
    }
    if (ended || !StartTag(tag, false))
      return false;
    if (!tag.Empty)
      open.push_back(tag.Name);
    if (int(open.size()) + (tag.Empty ? 1 : 0) > maxDepth)
      return false;
    ended = open.empty();
  }
  return ended;
}

TcInstanceReading TcWrittenForm::Read(TSAXContentHandler_Data &handler, const TcDocumentGate &gate)
{
  TcInstanceReading reading;
  reading.Entered = !gate;
  bool building = reading.Entered;
  const auto run = [&](const auto &call) {
    try {
      call();
    } catch (const TcException &e) {
      if (!reading.Failure)
        reading.Failure = e.Message();
      building = false;
    } catch (const std::exception &e) {
      if (!reading.Failure)
        reading.Failure = QString::fromLocal8Bit(e.what());
      building = false;
    }
  };
  m_at = 0;
  m_xsiNamespace.clear();
  bool started = false;
  TsTag tag;
  while (m_at < m_xml.size() && (gate || !reading.Failure)) {
    if (m_xml[m_at] != u'<') {
      const qsizetype start = m_at;
      const qsizetype end = m_xml.indexOf(u'<', m_at);
      m_at = end < 0 ? m_xml.size() : end;
      const QStringView raw = m_xml.mid(start, m_at - start);
      if (!building || !started)
        continue;
      if (IsPlainText(raw))
        run([&] { handler.AppendText(raw.toString()); });
      else if (!IsIndentation(raw))
        run([&] {
          QString merged;
          merged.reserve(raw.size());
          for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] == u'\r') {
              merged += u'\n';
              if (i + 1 < raw.size() && raw[i + 1] == u'\n')
                ++i;
            } else {
              merged += raw[i];
            }
          }
          handler.AppendText(TextAsWritten(raw, XmlDecode(merged)));
        });
      continue;
    }
    ++m_at;
    if (m_xml[m_at] == u'/') {
      m_at = m_xml.indexOf(u'>', m_at) + 1;
      if (building)
        run([&] { handler.EndElement({}, {}, {}); });
      continue;
    }
    const bool documentElement = !started;
    started = true;
    if (documentElement)
      ++reading.NodeCount;
    const bool wanted = building || (documentElement && gate);
    StartTag(tag, wanted);
    if (!wanted)
      continue;
    if (documentElement && gate)
      run([&] { reading.Entered = building = gate(reading.NodeCount, tag.Attributes); });
    if (!building)
      continue;
    run([&] { handler.StartElement({}, tag.Name.toString(), {}, tag.Attributes); });
    if (tag.Empty && building)
      run([&] { handler.EndElement({}, {}, {}); });
  }
  return reading;
}

} // namespace

// The reader's safety rules are ParseXmlDocument's: a document type that
// declares entities is refused, nesting is bounded, nothing outside the text
// is read. Its own pass, because an element's text is taken from the
// document as it is spelled, between the offsets of the token.
TcInstanceReading ReadInstanceDocument(TcData &root, const QString &xml, const TcDocumentGate &gate)
{
  TcInstanceReading reading;
  reading.Entered = !gate;
  bool building = reading.Entered;
  const auto fail = [&](const QString &message) {
    if (!reading.Failure)
      reading.Failure = message;
    building = false;
  };
  const TcXmlReadOptions options;
  TSAXContentHandler_Data handler(&root);
  if (TcWrittenForm written(xml); written.Check(options.MaxDepth))
    return written.Read(handler, gate);
  QXmlStreamReader reader(xml);
  int depth = 0;
  qint64 tokenStart = 0;
  while (!reader.atEnd() && (gate || !reading.Failure)) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    try {
      switch (token) {
      case QXmlStreamReader::StartDocument:
        if (!reader.documentVersion().isEmpty())
          ++reading.NodeCount;
        break;
      case QXmlStreamReader::DTD:
        ++reading.NodeCount;
        // The gate's caller takes no document with a type; nothing it
        // declares is looked at.
        if (gate)
          return reading;
        if (!reader.entityDeclarations().isEmpty())
          fail(PositionedError(reader,
                               u"The document declares entities; entity declarations are not accepted."_s));
        break;
      case QXmlStreamReader::StartElement: {
        const bool documentElement = depth++ == 0;
        if (documentElement)
          ++reading.NodeCount;
        if (!building && !(documentElement && gate))
          break;
        const TcXmlAttributes attributes = XmlAttributesOf(reader);
        if (documentElement && gate)
          reading.Entered = building = gate(reading.NodeCount, attributes);
        if (!building)
          break;
        if (depth > options.MaxDepth) {
          fail(
              PositionedError(reader, u"Elements are nested deeper than %1 levels."_s.arg(options.MaxDepth)));
          break;
        }
        // The handler reads the local name only.
        handler.StartElement({}, reader.name().toString(), {}, attributes);
        break;
      }
      case QXmlStreamReader::EndElement:
        --depth;
        // The handler only closes the element it is in: the names are not read.
        if (building)
          handler.EndElement({}, {}, {});
        break;
      case QXmlStreamReader::Characters:
        if (building) {
          if (reader.isCDATA()) {
            handler.AppendText(reader.text().toString());
          } else {
            // The reader has looked one character ahead, the "<" that ends
            // the text.
            QStringView raw = QStringView(xml).mid(tokenStart, reader.characterOffset() - tokenStart);
            if (raw.endsWith(u'<'))
              raw.chop(1);
            if (IsPlainText(raw))
              handler.AppendText(raw.toString());
            else if (!IsIndentation(raw))
              handler.AppendText(TextAsWritten(raw, reader.text().toString()));
          }
        }
        break;
      case QXmlStreamReader::Comment:
      case QXmlStreamReader::ProcessingInstruction:
        if (depth == 0)
          ++reading.NodeCount;
        break;
      default:
        break;
      }
    } catch (const TcException &e) {
      fail(e.Message());
    } catch (const std::exception &e) {
      fail(QString::fromLocal8Bit(e.what()));
    }
    tokenStart = reader.characterOffset();
  }
  if (reader.hasError()) {
    reading.SyntaxError = TcXmlReaderError{int(reader.error()), reader.lineNumber(), reader.columnNumber(),
                                           reader.characterOffset(), reader.errorString()};
    fail(PositionedError(reader, reader.errorString()));
  }
  return reading;
}

void FinishInstanceDocument(TcData &root, const QString &xml, const TcInstanceReading &reading)
{
  if (reading.Failure) {
    root.Clear();
    root.ExtraAttributes().clear();
    if (TcMetaData *definition = root.MetaData())
      definition->AddMessage(emlFatalError, u"Error occured while loading XML: %1"_s.arg(*reading.Failure),
                             xml);
    ReportXmlError(*reading.Failure);
  }
  root.SetState(edsDB);
  root.SetDependencies();
}

void TcData::SetXML(const QString &xml)
{
  FinishInstanceDocument(*this, xml, ReadInstanceDocument(*this, xml));
}

TSAXContentHandler_Data::TSAXContentHandler_Data(TcData *root)
    : m_root(root), m_rootDefinition(root ? root->MetaData() : nullptr)
{
  SetRoot(root);
  PushEntry(root);
}

void TSAXContentHandler_Data::PushEntry(TcObject *node)
{
  Push(node);
  m_pending.emplace_back();
  m_tops.emplace_back(node, AsData(node));
}

void TSAXContentHandler_Data::FlushText()
{
  if (m_pending.empty() || m_pending.back().isEmpty())
    return;
  const QString text = DecodeStoredText(m_pending.back());
  m_pending.back().clear();
  if (TcData *data = TopData())
    data->AppendStoredText(text);
  else if (TcObject *top = TopObject())
    top->SetValue(top->GetValue() + text);
}

void TSAXContentHandler_Data::Characters(const QString &text)
{
  if (HoldsText(text))
    AppendText(text);
}

void TSAXContentHandler_Data::AppendText(const QString &text)
{
  if (!text.isEmpty() && !m_pending.empty() && TopObject())
    m_pending.back() += text;
}

void TSAXContentHandler_Data::EndElement(const QString &namespaceUri, const QString &localName,
                                         const QString &qualifiedName)
{
  FlushText();
  TSAXContentHandler_Custom::EndElement(namespaceUri, localName, qualifiedName);
  if (!m_pending.empty())
    m_pending.pop_back();
  if (!m_tops.empty())
    m_tops.pop_back();
}

TcMetaData *TSAXContentHandler_Data::ElementDefinition(const TcData *parent, const QString &name)
{
  const TcMetaData *base = parent && parent->MetaData() ? parent->MetaData() : m_rootDefinition;
  if (!base)
    return nullptr;
  const std::pair<const TcMetaData *, QString> key{base, name};
  if (auto known = m_definitions.constFind(key); known != m_definitions.constEnd())
    return known.value();
  TcMetaData *found = nullptr;
  for (TcBag *item : base->Items())
    if (auto *child = dynamic_cast<TcMetaData *>(item);
        child && IsInstanceKind(child->Kind()) && SameText(child->Name(), name)) {
      found = child;
      break;
    }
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
  // A reader's gate may bind the root just before its element is read.
  if (documentElement)
    m_rootDefinition = m_root ? m_root->MetaData() : nullptr;
  TcData *parent = TopData();
  if (!parent) {
    // Inside a skipped element or an alert: nothing of it is read.
    PushEntry(nullptr);
    return;
  }

  if (SameText(localName, u"ALERT"_s)) {
    const QString ruleName = AttributeText(attributes, u"NAME"_s);
    TcMetaData *rule =
        parent->MetaData() && !ruleName.isEmpty() ? RuleNamed(parent->MetaData(), ruleName) : nullptr;
    PushEntry(rule ? parent->AddRuleResult(rule, {}) : nullptr);
    return;
  }
  if (SameText(localName, u"DEPENDENCY"_s)) {
    // A target's value may be empty; the definition path may not.
    const TcXmlAttribute *name = FindAttribute(attributes, u"NAME"_s);
    const QString object = AttributeText(attributes, u"OBJECT"_s);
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
