#pragma once
// Instance-data documents (TcData::GetXML and SetXML) and graph documents
// (TcData::GetGraphXML).
//
// Whatever is written reads back unchanged, so a document read and written
// again is the same text except for its DATE:
// - Every text (values, alert messages, rule, definition and dependency names,
//   display texts) is written through EncodeDocumentText: XmlEncode, after
//   the few characters XML 1.0 cannot carry even as references (control
//   characters other than tab, CR and LF, unpaired surrogates, U+FFFE and
//   U+FFFF) have been written as StoredTextEscape followed by four hex digits
//   of the UTF-16 code unit; StoredTextEscape itself is written the same way.
//   DecodeStoredText undoes this after the XML reader's own decoding.
// - Values are written as they are (no trimming, no escape expansion). The
//   writer's line breaks and tabs are literal characters, a value's are
//   references; the reader takes each element's text from the document as it
//   stands, drops the literal ones and decodes the rest, so indentation never
//   reaches a value and a value never loses a blank or a line break. Values
//   are stored as read, not passed through the definition's translation
//   again.
// - An element is named by its definition's Name. A Name that cannot be an
//   ASCII XML element name, or that reads as ALERT or DEPENDENCY, is written
//   as an INSTANCE element whose META attribute holds the Name.
#include "engine/definitions/MetaDataXml.h"
#include "engine/instances/Data.h"

#include <QHash>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

inline constexpr char16_t StoredTextEscape = 0xFDD0;
inline const QString XmlSchemaInstanceNamespace = u"http://www.w3.org/2001/XMLSchema-instance"_s;
// The schema of instance-data and graph documents, named on their root.
inline const QString InstanceDataSchemaLocation =
    u"http://www.morrowlane.com/schemas/tabulex/instance-data.xsd"_s;
// The element that carries a definition name no element name can (META).
inline const QString GenericInstanceElement = u"INSTANCE"_s;

// What a graph document's root element says of the root itself.
struct TcGraphRootAttributes
{
  qint32 Code = -1;
  qint32 X = -1;
  qint32 Y = -1;
  qint32 Icon = -1;
};

// tree.GetGraphXML() with root in place of the tree's own attributes on the
// root element: a tree read on a worker, as the tree that adopts its
// instances (TcData::AdoptChildren) will show them. nodes, when given,
// receives the instance of every node element but the root's. stop, when
// given and set meanwhile, ends it soon with an empty text.
QString GraphXMLAs(const TcData &tree, const TcGraphRootAttributes &root,
                   std::vector<const TcData *> *nodes = nullptr, const std::atomic<bool> *stop = nullptr);

// For element text and double-quoted attribute values.
QString EncodeDocumentText(const QString &text);
// For a text the XML reader has decoded.
QString DecodeStoredText(const QString &text);

// What the XML reader says of a text that is not well-formed.
struct TcXmlReaderError
{
  int Code = 0;
  qint64 Line = 0;
  qint64 Column = 0;
  qint64 Offset = 0;
  QString Reason;
};

// How one reading of an instance-data document went.
struct TcInstanceReading
{
  // Nodes at the top of the document: the XML declaration, a document type,
  // comments and processing instructions outside the document element, and
  // the document element itself.
  int NodeCount = 0;
  // The document went into the tree (always, without a gate).
  bool Entered = false;
  std::optional<TcXmlReaderError> SyntaxError;
  // The first thing that stopped the reading: a refused or not well-formed
  // document, or a handler that threw; as TcData::SetXML reports it.
  std::optional<QString> Failure;
};

// Asked at the start of the document element, before anything goes into the
// tree, with the nodes met at the top so far (the element included) and the
// element's attributes: true reads the document into the tree.
using TcDocumentGate = std::function<bool(int nodeCount, const TcXmlAttributes &attributes)>;

// The reading half of TcData::SetXML, in one pass of the XML reader, which
// also counts the nodes at the top and keeps the reader's error for a caller
// that judges the document as a whole (the Schema Explorer's files).
// Without a gate the reading stops at the first failure. With one, a
// document type ends the reading at once (after it is counted); a failure,
// or a document the gate turned away, only stops the reading into the tree,
// and the rest of the text is still read to count its nodes and find a
// syntax error. Element texts are taken from the text as it is spelled (see
// above) as they are met.
TcInstanceReading ReadInstanceDocument(TcData &root, const QString &xml, const TcDocumentGate &gate = {});
// The rest of TcData::SetXML once the document has been read: after a
// failure the root is emptied and the failure goes to its definition's
// messages and to ReportXmlError; then State DB everywhere and the
// dependency links.
void FinishInstanceDocument(TcData &root, const QString &xml, const TcInstanceReading &reading);

// The content handler of instance-data documents. The document element maps
// onto the root it reads into when it names the root's definition, carries
// the root attributes (XML, engine) or names no known definition; otherwise
// (a document of one object) it becomes a child of the root. Elements whose
// name no OBJECT or FIELD of the definition carries are skipped with all they
// contain, so the rest of the document keeps its nesting.
class TSAXContentHandler_Data final : public TSAXContentHandler_Custom
{
public:
  explicit TSAXContentHandler_Data(TcData *root);

  void StartElement(const QString &namespaceUri, const QString &localName, const QString &qualifiedName,
                    const TcXmlAttributes &attributes) override;
  void EndElement(const QString &namespaceUri, const QString &localName,
                  const QString &qualifiedName) override;
  // A text whose spelling in the document is unknown: kept when it holds
  // more than blanks and control characters.
  void Characters(const QString &text) override;
  // A text as the document spells it, indentation already left out.
  void AppendText(const QString &text);

private:
  void PushEntry(TcObject *node);
  // Gives the top entry the text gathered for it since its start or its last
  // child.
  void FlushText();
  // The definition an element of that name below parent is bound to: a child
  // of the parent's definition, else a node below it, else any OBJECT or
  // FIELD of the definition.
  TcMetaData *ElementDefinition(const TcData *parent, const QString &name);

  // The top entry, as Top() and as an instance (none for an alert or a
  // skipped element): asked for every piece of text and every element.
  TcObject *TopObject() const { return m_tops.empty() ? nullptr : m_tops.back().first; }
  TcData *TopData() const { return m_tops.empty() ? nullptr : m_tops.back().second; }

  TcData *m_root;
  TcMetaData *m_rootDefinition;
  std::vector<QString> m_pending;
  std::vector<std::pair<TcObject *, TcData *>> m_tops;
  bool m_started = false;
  QHash<std::pair<const TcMetaData *, QString>, TcMetaData *> m_definitions;
};
