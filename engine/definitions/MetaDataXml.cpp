#include "engine/definitions/MetaDataXml.h"

#include "engine/definitions/MetaData.h"
#include "foundation/TextRoutines.h"
#include "foundation/Vocabulary.h"
#include "platform/Exception.h"

#include <QFileInfo>
#include <QXmlStreamReader>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

TcXmlErrorReporter &ErrorReporter()
{
  static TcXmlErrorReporter reporter;
  return reporter;
}

bool SameName(const QString &a, const QString &b)
{
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

// More than blanks and control characters.
bool HoldsText(const QString &text)
{
  for (QChar c : text)
    if (c.unicode() > 32)
      return true;
  return false;
}

void AppendCodePoint(QString &text, char32_t code)
{
  if (code > 0xFFFF) {
    text += QChar::highSurrogate(code);
    text += QChar::lowSurrogate(code);
  } else {
    text += QChar(char16_t(code));
  }
}

// The text between two tags as it stands in the document, cut into pieces at
// entity references; each reference's character is a piece of its own.
// Character references and line ends are decoded as the parser does. Nothing
// when the text holds anything this does not know.
std::optional<QStringList> SplitAtEntityReferences(QStringView raw)
{
  QStringList pieces;
  QString current;
  for (qsizetype i = 0; i < raw.size();) {
    const QChar c = raw.at(i);
    if (c == u'\r') {
      current += u'\n';
      i += (i + 1 < raw.size() && raw.at(i + 1) == u'\n') ? 2 : 1;
      continue;
    }
    if (c != u'&') {
      current += c;
      ++i;
      continue;
    }
    const qsizetype semicolon = raw.indexOf(u';', i);
    if (semicolon < 0)
      return std::nullopt;
    const QStringView name = raw.mid(i + 1, semicolon - i - 1);
    i = semicolon + 1;
    if (name.startsWith(u'#')) {
      bool ok = false;
      const uint code = name.startsWith(u"#x") ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
      if (!ok || code > 0x10FFFF)
        return std::nullopt;
      AppendCodePoint(current, char32_t(code));
      continue;
    }
    QChar replacement;
    if (name == u"lt")
      replacement = u'<';
    else if (name == u"gt")
      replacement = u'>';
    else if (name == u"amp")
      replacement = u'&';
    else if (name == u"quot")
      replacement = u'"';
    else if (name == u"apos")
      replacement = u'\'';
    else
      return std::nullopt;
    if (!current.isEmpty())
      pieces << current;
    current.clear();
    pieces << QString(replacement);
  }
  if (!current.isEmpty())
    pieces << current;
  return pieces;
}

bool HasEntityReference(QStringView raw)
{
  for (qsizetype i = raw.indexOf(u'&'); i >= 0 && i + 1 < raw.size(); i = raw.indexOf(u'&', i + 1))
    if (raw.at(i + 1) != u'#')
      return true;
  return false;
}

QString PositionedError(const QXmlStreamReader &reader, const QString &message)
{
  return u"Line %1, column %2: %3"_s.arg(reader.lineNumber()).arg(reader.columnNumber()).arg(message);
}

// ---------------------------------------------------------------- writing

bool IsXmlNameStart(QChar c)
{
  return c.isLetter() || c == u'_';
}

bool IsXmlNameChar(QChar c)
{
  return c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.' || c.isMark();
}

// A name that can stand as an element or attribute name without a namespace.
bool IsXmlName(const QString &name)
{
  if (name.isEmpty() || !IsXmlNameStart(name.at(0)))
    return false;
  for (QChar c : name)
    if (!IsXmlNameChar(c))
      return false;
  return true;
}

// XML 1.0 cannot carry most control characters, not even as references.
QString WithoutInvalidXmlCharacters(const QString &text)
{
  QString valid;
  valid.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    const char16_t u = c.unicode();
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      valid += c;
      valid += text.at(++i);
      continue;
    }
    if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF || (u < 32 && u != 9 && u != 10 && u != 13))
      continue;
    valid += c;
  }
  return valid;
}

QString AttributeText(const QString &value)
{
  return XmlEncode(WithoutInvalidXmlCharacters(value));
}

// Element content: line breaks stay real line breaks (a reference would be a
// blank piece of its own when read back), everything else as XmlEncode writes
// it.
QString ElementText(const QString &text)
{
  const QString valid = WithoutInvalidXmlCharacters(text);
  QString out;
  qsizetype start = 0;
  for (qsizetype i = 0; i < valid.size(); ++i) {
    const QChar c = valid.at(i);
    if (c == u'\r' || c == u'\n') {
      out += XmlEncode(valid.mid(start, i - start));
      out += c;
      start = i + 1;
    }
  }
  out += XmlEncode(valid.mid(start));
  return out;
}

const QString UnnamedElement = u"DEFINITION"_s;

QString ElementNameOf(const TcMetaData *node)
{
  if (node->Kind() >= ekObject && node->Kind() <= ekError)
    return ElementKindNames[node->Kind()];
  const QString &name = node->ElementName();
  if (IsXmlName(name) && ElementKindIndex(name) == ekNone)
    return name;
  return UnnamedElement;
}

bool IsFieldAttribute(const QString &name)
{
  static const QString fieldAttributes[] = {u"NAME"_s, u"ERROR"_s, u"FLAGS"_s, u"FILTER"_s,
                                            u"ITEM"_s, u"ALIAS"_s, u"POS"_s,   u"DEPENDENCY"_s};
  for (const QString &field : fieldAttributes)
    if (SameName(field, name))
      return true;
  return false;
}

// An ATTRIBUTE child is written as an attribute when reading it back gives
// the same child; otherwise (a name no attribute can carry, one that reading
// would take for a field, a second one of that name, or one that holds more
// than a value) it is written as an ATTRIBUTE element.
bool WritableAsAttribute(const TcMetaData *child, const QStringList &taken)
{
  if (child->Kind() != ekAttribute || child->GetCount() > 0)
    return false;
  if (child->Flags() != 0 || !child->ItemSpec().isEmpty() || !child->Alias().isEmpty() ||
      !child->Filter().isEmpty() || child->Pos() >= 0 || !child->Dependencies().isEmpty())
    return false;
  const QString &name = child->Name();
  return IsXmlName(name) && name == name.toUpper() && !IsFieldAttribute(name) && !taken.contains(name);
}

void AppendAttribute(QString &out, const QString &name, const QString &value)
{
  out += u' ' + name + u"=\""_s + AttributeText(value) + u'"';
}

void AppendFieldAttribute(QString &out, const QString &name, const QString &value)
{
  if (!value.isEmpty())
    AppendAttribute(out, name, value);
}

} // namespace

TcXmlAttributes XmlAttributesOf(const QXmlStreamReader &reader)
{
  TcXmlAttributes attributes;
  const QXmlStreamAttributes read = reader.attributes();
  attributes.reserve(read.size());
  for (const QXmlStreamAttribute &attribute : read)
    attributes.append({attribute.namespaceUri().toString(), attribute.name().toString(),
                       attribute.qualifiedName().toString(), attribute.value().toString()});
  return attributes;
}

// ---------------------------------------------------------------- handlers

void TSAXContentHandler_Custom::EndElement(const QString &, const QString &, const QString &)
{
  Pop();
}

void TSAXContentHandler_Custom::Characters(const QString &text)
{
  if (!HoldsText(text))
    return;
  TcObject *top = Top();
  if (!top)
    return;
  // A stored value reads back as it was written: VALUE maps serve translation
  // from another product only.
  if (auto *instance = dynamic_cast<TcBoundInstance *>(top)) {
    instance->AppendDocumentText(text);
    return;
  }
  top->SetValue(top->GetValue() + text);
}

void TSAXContentHandler_Custom::Push(TcObject *node)
{
  m_stack.Add(node);
}

void TSAXContentHandler_Custom::Pop()
{
  if (m_stack.GetCount() > 0)
    m_stack.Delete(m_stack.GetCount() - 1);
}

TcObject *TSAXContentHandler_Custom::Top() const
{
  return m_stack.GetCount() > 0 ? m_stack.ObjectAt(m_stack.GetCount() - 1) : nullptr;
}

TSAXContentHandler_MetaData::TSAXContentHandler_MetaData(TcMetaData *root)
{
  SetRoot(root);
}

void TSAXContentHandler_MetaData::StartElement(const QString &, const QString &localName, const QString &,
                                               const TcXmlAttributes &attributes)
{
  TcMetaData *node = nullptr;
  if (StackIsEmpty()) {
    node = dynamic_cast<TcMetaData *>(Root());
  } else if (auto *top = dynamic_cast<TcMetaData *>(Top())) {
    node = new TcMetaData(top);
    top->Add(node);
  }
  if (!node)
    throw TcException(u"Element <%1> has no definition node to go to."_s.arg(localName));
  Push(node);
  node->SetName({});
  const TeElementKind kind = ElementKindIndex(localName);
  node->SetKind(kind);
  if (kind == ekNone)
    node->SetElementName(localName);

  for (const TcXmlAttribute &attribute : attributes) {
    const QString &name = attribute.LocalName;
    const QString &value = attribute.Value;
    if (SameName(name, u"NAME"_s)) {
      node->SetName(value);
    } else if (SameName(name, u"Error"_s)) {
      node->AddMessage(emlWarning, XmlDecode(value), {});
    } else if (SameName(name, u"FLAGS"_s)) {
      node->SetFlags(ParseCaseOptions(value));
    } else if (SameName(name, u"filter"_s)) {
      node->SetFilter(value);
    } else if (SameName(name, u"ITEM"_s)) {
      node->SetItemSpec(value);
    } else if (SameName(name, u"ALIAS"_s)) {
      node->SetAlias(value);
    } else if (SameName(name, u"POS"_s)) {
      bool ok = false;
      const int pos = IsIntegerText(value) ? value.toInt(&ok) : -1;
      node->SetPos(ok ? pos : -1);
    } else if (SameName(name, u"DEPENDENCY"_s)) {
      node->AddDependencyText(value);
    } else {
      node->SetAttributeValue(name.toUpper(), eakAttribute, value);
    }
  }
}

// ---------------------------------------------------------------- parsing

std::optional<QString> ParseXmlDocument(const QString &text, TSAXContentHandler_Custom &handler,
                                        const TcXmlReadOptions &options)
{
  QXmlStreamReader reader(text);
  int depth = 0;
  qint64 tokenStart = 0;
  try {
    while (!reader.atEnd()) {
      switch (reader.readNext()) {
      case QXmlStreamReader::DTD:
        if (!reader.entityDeclarations().isEmpty())
          return PositionedError(reader,
                                 u"The document declares entities; entity declarations are not accepted."_s);
        break;
      case QXmlStreamReader::StartElement: {
        if (++depth > options.MaxDepth)
          return PositionedError(reader,
                                 u"Elements are nested deeper than %1 levels."_s.arg(options.MaxDepth));
        handler.StartElement(reader.namespaceUri().toString(), reader.name().toString(),
                             reader.qualifiedName().toString(), XmlAttributesOf(reader));
        break;
      }
      case QXmlStreamReader::EndElement:
        --depth;
        handler.EndElement(reader.namespaceUri().toString(), reader.name().toString(),
                           reader.qualifiedName().toString());
        break;
      case QXmlStreamReader::Characters: {
        const QString merged = reader.text().toString();
        if (reader.isCDATA() || !options.SplitAtEntityReferences) {
          handler.Characters(merged);
          break;
        }
        // The reader has looked one character ahead, the "<" that ends the
        // text.
        QStringView raw = QStringView(text).mid(tokenStart, reader.characterOffset() - tokenStart);
        if (raw.endsWith(u'<'))
          raw.chop(1);
        std::optional<QStringList> pieces;
        if (HasEntityReference(raw))
          pieces = SplitAtEntityReferences(raw);
        if (!pieces || pieces->join(QString()) != merged) {
          handler.Characters(merged);
          break;
        }
        for (const QString &piece : std::as_const(*pieces))
          handler.Characters(piece);
        break;
      }
      default:
        // Comments, processing instructions, the declaration and references to
        // entities declared nowhere add nothing.
        break;
      }
      tokenStart = reader.characterOffset();
    }
    if (reader.hasError())
      return PositionedError(reader, reader.errorString());
  } catch (const TcException &e) {
    return e.Message();
  } catch (const std::exception &e) {
    return QString::fromLocal8Bit(e.what());
  }
  return std::nullopt;
}

void SetXmlErrorReporter(TcXmlErrorReporter reporter)
{
  ErrorReporter() = std::move(reporter);
}

namespace {
thread_local TcXmlErrorCapture *CurrentCapture = nullptr;
} // namespace

TcXmlErrorCapture::TcXmlErrorCapture() : m_previous(CurrentCapture)
{
  CurrentCapture = this;
}

TcXmlErrorCapture::~TcXmlErrorCapture()
{
  CurrentCapture = m_previous;
}

void ReportXmlError(const QString &message)
{
  if (CurrentCapture)
    CurrentCapture->m_messages << message;
  else if (ErrorReporter())
    ErrorReporter()(message);
}

// ---------------------------------------------------------------- TcMetaData documents

namespace {

// A definition document as its last reading of a file left it: its text, the
// tree (references resolved, messages added) and the errors reported.
struct TsReadDocument
{
  QString Text;
  std::unique_ptr<TcMetaData> Tree;
  QStringList Errors;
};

std::mutex &ReadDocumentsMutex()
{
  static std::mutex mutex;
  return mutex;
}

std::map<QString, TsReadDocument> &ReadDocuments()
{
  static std::map<QString, TsReadDocument> documents;
  return documents;
}

} // namespace

bool TcMetaData::LoadFromFile(const QString &path)
{
  Clear();
  return InspectFile(path, [this](const TcMetaData &read) { CopyReadDocument(read); });
}

bool TcMetaData::InspectFile(const QString &path, const std::function<void(const TcMetaData &)> &inspect)
{
  const QFileInfo file(path);
  if (!file.isFile())
    return false;
  // A connect reads its workspace's definition, and looks for the
  // statements it runs after connecting; the dialogs read it too. The text
  // is read each time, but parsed only when it differs from the last
  // reading of that file, whose tree is used otherwise.
  const QString text = LoadTextFile(path);
  QStringList errors;
  {
    const std::lock_guard lock(ReadDocumentsMutex());
    TsReadDocument &read = ReadDocuments()[file.absoluteFilePath()];
    if (!read.Tree || read.Text != text) {
      auto tree = std::make_unique<TcMetaData>(nullptr);
      TcXmlErrorCapture capture;
      tree->SetXML(text);
      read = {text, std::move(tree), capture.Messages()};
    }
    inspect(*read.Tree);
    errors = read.Errors;
  }
  // Said for every reading, as a parse of the text says it; outside the
  // lock, as a reporter may show a message box.
  for (const QString &error : std::as_const(errors))
    ReportXmlError(error);
  return true;
}

void TcMetaData::CopyReadDocument(const TcMetaData &read)
{
  // The copy keeps this root's connection and resolves its references; its
  // messages are those of the reading, in their order.
  TcConnection *connection = m_connection;
  Assign(&read);
  m_connection = connection;
  std::vector<std::pair<const TcMetaData *, TcMetaData *>> pending{{&read, this}};
  while (!pending.empty()) {
    auto [from, to] = pending.back();
    pending.pop_back();
    to->m_messages.reset();
    if (from->m_messages) {
      to->m_messages = std::make_unique<TcCollection>();
      for (TcBag *item : from->m_messages->Items())
        if (auto *message = dynamic_cast<const TcObject *>(item)) {
          auto *copy = new TcObject(to->m_messages.get());
          copy->SetName(message->Name());
          copy->SetValue(message->GetValue());
          copy->SetTag(message->GetTag());
          to->m_messages->Add(copy);
        }
    }
    const QList<TcBag *> &fromItems = from->Items();
    const QList<TcBag *> &toItems = to->Items();
    for (qsizetype i = 0; i < fromItems.size() && i < toItems.size(); ++i) {
      auto *fromChild = dynamic_cast<const TcMetaData *>(fromItems.at(i));
      auto *toChild = dynamic_cast<TcMetaData *>(toItems.at(i));
      if (fromChild && toChild)
        pending.push_back({fromChild, toChild});
    }
  }
}

void TcMetaData::SetXML(const QString &xml)
{
  Clear();
  if (!xml.isEmpty()) {
    TSAXContentHandler_MetaData handler(this);
    if (const std::optional<QString> error = ParseXmlDocument(xml, handler)) {
      Clear();
      AddMessage(emlFatalError, *error, xml);
      ReportXmlError(*error);
    }
  }
  ResolveReferences();
}

// Each element on its own line, indented by tabs, children after the start
// tag. The Value is written with its escapes expanded (it is a template), so
// backslash-n comes back as a line break. A node of kind 0 keeps the element
// name it was read from, and POS is written when set: without them the text
// would not read back.
QString TcMetaData::GetXML() const
{
  static const QString lineEnd = u"\r\n"_s;
  struct Frame
  {
    const TcMetaData *Node;
    QString Name;
    std::vector<const TcMetaData *> Children;
    size_t Next = 0;
  };
  QString out;
  std::vector<Frame> open;

  auto start = [&](const TcMetaData *node) {
    const QString name = ElementNameOf(node);
    const QString indent(qsizetype(open.size()), u'\t');
    QString tag = indent + u'<' + name;
    AppendFieldAttribute(tag, u"NAME"_s, node->Name());
    AppendFieldAttribute(tag, u"FLAGS"_s, CaseOptionsText(node->Flags()));
    AppendFieldAttribute(tag, u"filter"_s, node->Filter());
    AppendFieldAttribute(tag, u"ITEM"_s, node->ItemSpec());
    AppendFieldAttribute(tag, u"ALIAS"_s, node->Alias());
    if (node->Pos() >= 0)
      AppendFieldAttribute(tag, u"POS"_s, QString::number(node->Pos()));
    AppendFieldAttribute(tag, u"DEPENDENCY"_s, node->DependencyText());

    std::vector<const TcMetaData *> children;
    QStringList taken;
    for (TcBag *item : node->Items()) {
      auto *child = dynamic_cast<TcMetaData *>(item);
      if (!child)
        continue;
      if (WritableAsAttribute(child, taken)) {
        taken << child->Name();
        AppendAttribute(tag, child->Name(), child->GetValue());
      } else {
        children.push_back(child);
      }
    }

    const QString value = ExpandEscapes(node->GetValue());
    out += tag;
    if (!children.empty()) {
      out += u'>' + ElementText(value) + lineEnd;
      open.push_back({node, name, std::move(children)});
    } else if (!value.isEmpty()) {
      out += u'>' + ElementText(value) + u"</"_s + name + u'>' + lineEnd;
    } else {
      out += u"/>"_s + lineEnd;
    }
  };

  start(this);
  while (!open.empty()) {
    Frame &frame = open.back();
    if (frame.Next < frame.Children.size()) {
      start(frame.Children[frame.Next++]);
      continue;
    }
    const QString name = frame.Name;
    open.pop_back();
    out += QString(qsizetype(open.size()), u'\t') + u"</"_s + name + u'>' + lineEnd;
  }
  return out;
}
