#pragma once
// Reading documents into object trees through content handlers, and the
// definition document's handler. QXmlStreamReader parses; ParseXmlDocument
// turns its tokens into the handler's StartElement, Characters and EndElement
// calls, so the instance-data reader shares the same base handler.
//
// Safety: nothing outside the text is ever read. A document type declaration
// that declares entities is refused as a whole (no custom entity is expanded,
// so neither "billion laughs" nor an external SYSTEM entity can do anything);
// a reference to an entity declared nowhere in the text (possible only with an
// external subset, which is never loaded) is dropped. Elements nested deeper
// than TcXmlReadOptions::MaxDepth refuse the document; the reader keeps its open
// elements on an explicit stack, so depth costs no call stack.
//
// Character data. The handler's Characters receives the text of an element in
// pieces and keeps a piece only when it holds more than blanks and control
// characters, so indentation between elements is dropped. A piece ends at
// every entity reference (&lt; &gt; &amp; &quot; &apos;), and the replacement
// character of the reference is a piece of its own: in "&lt; &gt;" the blank
// between the references is dropped. Character references (&#N;) are part of
// the surrounding text, never pieces of their own, so line breaks and non-ASCII
// characters written as references survive. CDATA sections are pieces of their
// own. QXmlStreamReader hands over the text between two tags merged; the pieces
// are recovered from the document text, and when that cannot be done
// faithfully the merged text is one piece.
#include "foundation/ObjectLib.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <functional>
#include <optional>

class TcMetaData;

struct TcXmlAttribute
{
  QString NamespaceUri;
  QString LocalName;
  QString QualifiedName;
  QString Value;
};
using TcXmlAttributes = QList<TcXmlAttribute>;
// The attributes of the element a stream reader stands on.
TcXmlAttributes XmlAttributesOf(const QXmlStreamReader &reader);

// The base of the program's content handlers: a stack of the nodes being
// filled (entries may be null: a handler can push "nothing" for an element it
// skips) and the root the document element maps onto.
class TSAXContentHandler_Custom
{
public:
  TSAXContentHandler_Custom() = default;
  virtual ~TSAXContentHandler_Custom() = default;
  Q_DISABLE_COPY_MOVE(TSAXContentHandler_Custom)

  virtual void StartElement(const QString &namespaceUri, const QString &localName,
                            const QString &qualifiedName, const TcXmlAttributes &attributes) = 0;
  // Pops the stack.
  virtual void EndElement(const QString &namespaceUri, const QString &localName,
                          const QString &qualifiedName);
  // A piece that holds more than characters up to code 32 is appended as it
  // is to the top node's value. A top that is an instance (TcBoundInstance)
  // takes it, unchanged, through AppendDocumentText.
  virtual void Characters(const QString &text);

  void Push(TcObject *node);
  // Removes the top entry when the stack is not empty.
  void Pop();
  // The top entry; null when the stack is empty.
  TcObject *Top() const;
  bool StackIsEmpty() const { return m_stack.GetCount() == 0; }
  const TcBag &Stack() const { return m_stack; }

  TcObject *Root() const { return m_root; }
  void SetRoot(TcObject *root) { m_root = root; }

private:
  TcBag m_stack;
  TcObject *m_root = nullptr;
};

// Builds a definition tree: the document element is the root itself, every
// other element a TcMetaData appended to the node of its enclosing element.
// Attributes are matched by local name, ignoring case: NAME, Error, FLAGS,
// filter, ITEM, ALIAS, POS and DEPENDENCY fill fields; every other attribute
// becomes an ATTRIBUTE child named in upper case.
class TSAXContentHandler_MetaData final : public TSAXContentHandler_Custom
{
public:
  explicit TSAXContentHandler_MetaData(TcMetaData *root);
  void StartElement(const QString &namespaceUri, const QString &localName, const QString &qualifiedName,
                    const TcXmlAttributes &attributes) override;
};

struct TcXmlReadOptions
{
  // Deeper nesting refuses the document.
  int MaxDepth = 10000;
  // Off: the text between two tags is one piece, whatever references it holds.
  bool SplitAtEntityReferences = true;
};

// Feeds the document to the handler. Returns the error text when the document
// is not well-formed, is refused, or a handler call threw; nothing otherwise.
std::optional<QString> ParseXmlDocument(const QString &text, TSAXContentHandler_Custom &handler,
                                        const TcXmlReadOptions &options = {});

// Where a document that does not read is reported to the user. The windows
// install a handler that shows the text in a message box captioned
// "Exception"; by default nothing is shown.
using TcXmlErrorReporter = std::function<void(const QString &message)>;
void SetXmlErrorReporter(TcXmlErrorReporter reporter);
void ReportXmlError(const QString &message);

// While one lives, the reports of its own thread are kept in it instead:
// a document read on a worker thread leaves showing them to its owner.
class TcXmlErrorCapture final
{
public:
  TcXmlErrorCapture();
  ~TcXmlErrorCapture();
  Q_DISABLE_COPY_MOVE(TcXmlErrorCapture)
  const QStringList &Messages() const { return m_messages; }

private:
  friend void ReportXmlError(const QString &message);
  TcXmlErrorCapture *m_previous;
  QStringList m_messages;
};
