// Definition documents: the reader, the writer and hostile input.
#include "engine/definitions/MetaDataXml.h"
#include "engine/definitions/MetaData.h"
#include "foundation/TextRoutines.h"
#include "platform/Exception.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Gathers the Name of each message item, which holds the message text; gives an empty list when
// the node has no message collection at all.
QStringList MessageTexts(const TcMetaData *node)
{
  QStringList texts;
  // Messages() is null while nothing was recorded, and several tests rely on that null rather than
  // on an empty collection.
  if (TcCollection *messages = node->Messages())
    for (TcBag *item : messages->Items())
      texts << static_cast<TcObject *>(item)->Name();
  return texts;
}

// The dynamic_cast yields null when the item at index is not a TcMetaData, which is why callers
// assert on the result before using it.
TcMetaData *Child(const TcMetaData *node, int index)
{
  return dynamic_cast<TcMetaData *>(node->GetItem(index));
}

// Collects what the windows would show.
class ReporterScope
{
public:
  ReporterScope()
  {
    // The lambda captures this, so the scope must outlive every parse whose reports it is to
    // collect.
    SetXmlErrorReporter([this](const QString &message) { reports << message; });
  }
  // Clears the reporter, so that reports from later parsing never reach the lambda that captured
  // this destroyed scope.
  ~ReporterScope() { SetXmlErrorReporter({}); }
  QStringList reports;
};

// ---------------------------------------------------------------- reading

TEST(MetaDataXmlRead, DocumentElementIsTheRootAndItsAttributesAreRead)
{
  TcMetaData root;
  // RDBMS becomes an ekAttribute child at index 0, ahead of the OBJECT child, which is why the
  // count is 2.
  root.SetXML(u"<ROOT RDBMS='Oracle'><OBJECT NAME='TABLE' DEPENDENCY='SCHEMA,SCHEMA.USER'/></ROOT>"_s);
  EXPECT_EQ(root.Kind(), ekNone);
  EXPECT_EQ(root.ElementName(), u"ROOT"_s);
  ASSERT_EQ(root.GetCount(), 2);
  EXPECT_EQ(Child(&root, 0)->Kind(), ekAttribute);
  EXPECT_EQ(Child(&root, 0)->Name(), u"RDBMS"_s);
  // Looking up "rdbms" against the stored "RDBMS" shows attribute lookup ignores case.
  EXPECT_EQ(root.GetAttributeValue(u"rdbms"_s), u"Oracle"_s);
  TcMetaData *table = Child(&root, 1);
  EXPECT_EQ(table->Kind(), ekObject);
  EXPECT_EQ(table->Name(), u"TABLE"_s);
  // DEPENDENCY is split at its comma into two entries, SCHEMA and SCHEMA.USER.
  ASSERT_EQ(table->Dependencies().size(), 2);
  EXPECT_EQ(table->Dependencies()[1].Text, u"SCHEMA.USER"_s);
  EXPECT_EQ(MessageTexts(table).size(), 2); // neither path exists
}

TEST(MetaDataXmlRead, FieldAttributesAreMatchedIgnoringCase)
{
  TcMetaData root;
  // Flags names known words in any case and ignores the unknown "other". The XML reader turns
  // error's value into "bad &lt; thing", and the message shows "bad < thing", so that text is
  // decoded once more. The query in DEPENDENCY is not split at its comma.
  root.SetXML(
      u"<definition>"
      "<object name='T' Flags='lowercase , UPPERCASE, other' FILTER='abc' item='1,.' Alias='al' pos='7'"
      " error='bad &amp;lt; thing' dependency='SELECT a, b FROM t' Extra='1' EXTRA='2' ns:Qualified='q'"
      " xmlns:ns='urn:x'/>"
      "<field pos='x'/><Unknown Name='u' other='o'><OPTION TYPE='t'>v</OPTION></Unknown>"
      "</definition>"_s);
  TcMetaData *object = Child(&root, 0);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->Name(), u"T"_s);
  EXPECT_EQ(object->Flags(), TeCaseOptions(CaseOptionBit(ecoUpperCase) | CaseOptionBit(ecoLowerCase)));
  EXPECT_EQ(object->Filter(), u"abc"_s);
  EXPECT_EQ(object->ItemSpec(), u"1,."_s);
  EXPECT_EQ(object->Alias(), u"al"_s);
  EXPECT_EQ(object->Pos(), 7);
  EXPECT_EQ(MessageTexts(object), QStringList({u"bad < thing"_s}));
  // A message taken from the error attribute is tagged as a warning, not an error.
  EXPECT_EQ(object->Messages()->ObjectAt(0)->GetTag(), emlWarning);
  ASSERT_EQ(object->Dependencies().size(), 1);
  // The one dependency is the whole query text, and it resolves to no node.
  EXPECT_EQ(object->Dependencies()[0].Target, nullptr);
  // Case variants of one name are one child; the later value wins.
  EXPECT_EQ(object->CountChildrenOfKind(ekAttribute), 2);
  EXPECT_EQ(object->GetAttributeValue(u"EXTRA"_s), u"2"_s);
  EXPECT_EQ(object->GetAttributeValue(u"QUALIFIED"_s), u"q"_s);

  // pos='x' is no number, so Pos keeps its default of -1.
  EXPECT_EQ(Child(&root, 1)->Pos(), -1);
  TcMetaData *unknown = Child(&root, 2);
  // An unknown element gets kind ekNone but keeps its element name as written, and its NAME
  // attribute still sets Name.
  EXPECT_EQ(unknown->Kind(), ekNone);
  EXPECT_EQ(unknown->ElementName(), u"Unknown"_s);
  EXPECT_EQ(unknown->Name(), u"u"_s);
  EXPECT_EQ(unknown->GetAttributeValue(u"OTHER"_s), u"o"_s);
  // TYPE='t' is found under "T", so option types are also matched ignoring case.
  EXPECT_EQ(unknown->FindChildByType(ekOption, u"T"_s)->GetValue(), u"v"_s);
}

TEST(MetaDataXmlRead, CharacterDataPieces)
{
  struct Case
  {
    const char *label;
    QString content;
    QString expected;
  };
  // Each content is wrapped in SQL and read; character data arrives in pieces split at references,
  // CDATA and elements, and only blank pieces are dropped. For "&lt; &gt;" the pieces are "<", " "
  // and ">", giving "<>". A literal CR LF is normalised to "\n", while &#13; keeps its "\r".
  const Case cases[] = {
      {"text around a reference", u"x &amp; y"_s, u"x & y"_s},
      {"a blank between two references is dropped", u"&lt; &gt;"_s, u"<>"_s},
      {"blank pieces between elements are dropped", u"\r\n\t<ITEM/>\r\n\t"_s, QString()},
      {"text is kept as delivered", u"\r\n  SELECT 1\r\n  FROM t\\n  "_s, u"\n  SELECT 1\n  FROM t\\n  "_s},
      {"mixed with elements", u"a<ITEM/>\n b \n<ITEM/>"_s, u"a\n b \n"_s},
      {"character references stay in their text", u"&#233; &#233;&#13;&#10;x"_s, u"\u00e9 \u00e9\r\nx"_s},
      {"a lone character reference of a blank is dropped", u"&#32;"_s, QString()},
      {"CDATA is a piece of its own", u"<![CDATA[ a<b ]]> <![CDATA[  ]]>"_s, u" a<b "_s},
      {"quotes", u"&quot;,&quot;"_s, u"\",\""_s},
      {"non-ASCII text", u"caf\u00e9 \U0001F600"_s, u"caf\u00e9 \U0001F600"_s},
  };
  for (const Case &c : cases) {
    TcMetaData root;
    root.SetXML(u"<SQL>"_s + c.content + u"</SQL>"_s);
    // None of these inputs may leave a message, blank pieces included.
    EXPECT_EQ(root.Messages(), nullptr) << c.label;
    EXPECT_EQ(root.GetValue(), c.expected) << c.label;
  }
}

TEST(MetaDataXmlRead, LoadFromFileAndEmptyText)
{
  const QString folder = testenv::scratchDir();
  TcMetaData root;
  root.SetXML(u"<ROOT><OBJECT NAME='A'/></ROOT>"_s);
  // A missing file returns false and still empties the tree read before.
  EXPECT_FALSE(root.LoadFromFile(folder + u"/missing.xml"_s));
  EXPECT_EQ(root.GetCount(), 0);

  QFile file(folder + u"/def.xml"_s);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c -->\n<ROOT RDBMS=\"X\"><OBJECT "
             "NAME=\"B\"/></ROOT>\n");
  file.close();
  EXPECT_TRUE(root.LoadFromFile(file.fileName()));
  EXPECT_NE(root.FindByPath(u"B"_s), nullptr);

  // Empty text gives an empty tree with no message, unlike a document that fails to read, which
  // records one fatal error.
  root.SetXML({});
  EXPECT_EQ(root.GetCount(), 0);
  EXPECT_EQ(root.Messages(), nullptr);
}

// What a reading leaves, node by node: the document, every node's messages
// and the full names its references resolved to.
QString ReadingText(const TcMetaData &root)
{
  // Starts with the written document, then walks the nodes with a stack, so children come out last
  // first. The order is fixed, so equal trees give equal text.
  QString text = root.GetXML();
  std::vector<const TcMetaData *> pending{&root};
  while (!pending.empty()) {
    const TcMetaData *node = pending.back();
    pending.pop_back();
    text += u'\n' + node->GetFullName() + u": "_s + MessageTexts(node).join(u" | "_s);
    if (TcCollection *messages = node->Messages())
      for (TcBag *item : messages->Items())
        text += u" ["_s + QString::number(static_cast<TcObject *>(item)->GetTag()) + u' ' +
                static_cast<TcObject *>(item)->GetValue().left(40) + u']';
    if (node->MtokTarget())
      text += u" MTOK->"_s + node->MtokTarget()->GetFullName();
    for (const TcMetaDataDependency &dependency : node->Dependencies())
      text += u" DEP->"_s + (dependency.Target ? dependency.Target->GetFullName() : u"-"_s);
    for (TcBag *item : node->Items())
      if (auto *child = dynamic_cast<const TcMetaData *>(item))
        pending.push_back(child);
  }
  return text;
}

// A file read again is copied from its first reading: the copy must be what
// parsing the text gives, and a file changed on disk must be read anew.
TEST(MetaDataXmlRead, AFileReadAgainIsWhatItsTextReads)
{
  const QString folder = testenv::scratchDir();
  const QString shipped = QCoreApplication::applicationDirPath() + u'/';
  struct Case
  {
    const char *label;
    QString file;
    QString text; // written to file when not empty
  };
  const Case cases[] = {
      {"shipped PostgreSQL", shipped + u"postgresql.xml"_s, {}},
      {"shipped SQLite", shipped + u"sqlite.xml"_s, {}},
      {"warnings while reading and resolving", folder + u"/warned.xml"_s,
       u"<ROOT><OBJECT NAME='T' Error='read &amp; warned'><FIELD NAME='F' MTOK='NOWHERE'/></OBJECT>"
       "<OBJECT NAME='U' DEPENDENCY='T,MISSING'/></ROOT>"_s},
      {"not a document", folder + u"/broken.xml"_s, u"<ROOT><OBJECT NAME='A'>"_s},
  };
  for (const Case &c : cases) {
    if (!c.text.isEmpty()) {
      QFile file(c.file);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << c.label;
      file.write(c.text.toUtf8());
    }
    // The reference reading parses the file's text directly; its reports are taken before that
    // scope ends, so the loads below cannot add to them.
    TcMetaData parsed;
    QStringList parseReports;
    {
      ReporterScope reporter;
      parsed.SetXML(LoadTextFile(c.file));
      parseReports = reporter.reports;
    }
    // Three readings: the first loads the file and the later ones come from the copy, and each
    // must match the reference tree and repeat the same reports.
    for (int reading = 0; reading < 3; ++reading) {
      ReporterScope reporter;
      TcMetaData root;
      // The pointer serves only as a distinct value, set before loading and compared after it.
      auto *connection = reinterpret_cast<TcConnection *>(&root);
      root.SetConnection(connection);
      // LoadFromFile returns true even for "not a document": the file exists and the parse failure
      // is held as a message instead.
      ASSERT_TRUE(root.LoadFromFile(c.file)) << c.label;
      EXPECT_EQ(ReadingText(root), ReadingText(parsed)) << c.label << " reading " << reading;
      EXPECT_EQ(reporter.reports, parseReports) << c.label << " reading " << reading;
      EXPECT_EQ(root.GetConnection(), connection) << c.label;
    }
  }

  // The same size and, likely, the same time stamp: only the text differs.
  const QString file = folder + u"/changed.xml"_s;
  // Both names have four letters, so both files have the same size; the second load finds BBBB
  // only if the file is read anew.
  for (const char *name : {"AAAA", "BBBB"}) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(QByteArray("<ROOT><OBJECT NAME='") + name + "'/></ROOT>");
    out.close();
    TcMetaData root;
    ASSERT_TRUE(root.LoadFromFile(file));
    EXPECT_NE(root.FindByPath(QString::fromLatin1(name)), nullptr) << name;
  }
}

// ---------------------------------------------------------------- failures and hostile documents

struct Hostile
{
  const char *label;
  QString document;
  QString messageFragment;
};

TEST(MetaDataXmlHostile, DocumentsThatDoNotReadLeaveAnEmptyTreeWithOneFatalError)
{
  const Hostile cases[] = {
      {"unclosed tag", u"<ROOT><OBJECT NAME='A'><FIELD></OBJECT></ROOT>"_s, u"tag mismatch"_s},
      {"premature end", u"<ROOT><OBJECT NAME='A'>"_s, u"Premature end"_s},
      {"not XML", u"plain text"_s, u"Line 1"_s},
      {"undeclared entity", u"<ROOT>&custom;</ROOT>"_s, u"not declared"_s},
      {"two document elements", u"<A/><B/>"_s, u"Line 1"_s},
      {"undeclared prefix", u"<ns:ROOT/>"_s, u"Line 1"_s},
      {"billion laughs",
       u"<!DOCTYPE ROOT [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
       "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
       "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
       "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>"
       "<ROOT><SQL>&h;</SQL></ROOT>"_s,
       u"entity declarations are not accepted"_s},
      {"internal entity", u"<!DOCTYPE ROOT [<!ENTITY x 'y'>]><ROOT NAME='&x;'/>"_s, u"entity declarations"_s},
      {"parameter entity declaring an entity",
       u"<!DOCTYPE ROOT [<!ENTITY % p \"<!ENTITY x 'boom'>\"> %p;]><ROOT>&x;</ROOT>"_s,
       u"entity declarations"_s},
  };
  for (const Hostile &c : cases) {
    ReporterScope reporter;
    TcMetaData root;
    // An earlier tree is read first, to show that a failed document also drops what the node held.
    root.SetXML(u"<OLD><OBJECT NAME='KEEP'/></OLD>"_s);
    root.SetXML(c.document);
    EXPECT_EQ(root.GetCount(), 0) << c.label;
    EXPECT_EQ(root.Name(), QString()) << c.label;
    EXPECT_EQ(root.LookupName(u"KEEP"_s), nullptr) << c.label;
    ASSERT_NE(root.Messages(), nullptr) << c.label;
    ASSERT_EQ(root.Messages()->GetCount(), 1) << c.label;
    TcObject *message = root.Messages()->ObjectAt(0);
    EXPECT_EQ(message->GetTag(), emlFatalError) << c.label;
    EXPECT_TRUE(message->Name().contains(c.messageFragment, Qt::CaseInsensitive))
        << c.label << ": " << message->Name().toStdString();
    // The fatal message's value holds the whole rejected document.
    EXPECT_EQ(message->GetValue(), c.document) << c.label;
    // Exactly one report is made for each failed document, whatever the cause.
    ASSERT_EQ(reporter.reports.size(), 1) << c.label;
    EXPECT_TRUE(reporter.reports.first().contains(c.messageFragment, Qt::CaseInsensitive)) << c.label;
  }
}

TEST(MetaDataXmlHostile, ExternalEntitiesAreNeverRead)
{
  const QString secretFile = testenv::scratchDir() + u"/secret.txt"_s;
  QFile secret(secretFile);
  ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
  secret.write("TOP-SECRET");
  secret.close();
  // The secret file is named by its file URL, the form a SYSTEM identifier takes.
  const QString url = QUrl::fromLocalFile(secretFile).toString();

  TcMetaData declared;
  declared.SetXML(u"<!DOCTYPE ROOT [<!ENTITY x SYSTEM \"%1\">]><ROOT><SQL>&x;</SQL></ROOT>"_s.arg(url));
  // Any entity declaration is refused, so the tree stays empty and no external content is fetched.
  EXPECT_EQ(declared.GetCount(), 0);
  // The failure message must not carry the file's content either.
  EXPECT_FALSE(declared.GetMessagesText(0).contains(u"TOP-SECRET"_s));

  // An external subset is not loaded; a reference to an entity it might
  // declare is dropped.
  TcMetaData subset;
  // A DOCTYPE with an external subset still reads without a message, and the undeclared reference
  // is dropped, giving "ab".
  subset.SetXML(u"<!DOCTYPE ROOT SYSTEM \"%1\"><ROOT><SQL>a&x;b</SQL></ROOT>"_s.arg(url));
  EXPECT_EQ(subset.Messages(), nullptr);
  ASSERT_EQ(subset.GetCount(), 1);
  EXPECT_EQ(Child(&subset, 0)->GetValue(), u"ab"_s);
}

TEST(MetaDataXmlHostile, DeepNestingIsRefusedQuicklyAndTheLimitItselfReads)
{
  QElapsedTimer timer;
  timer.start();
  // 10 * 1024 * 1024 / 3 = 3495253 opening tags of three characters each, about ten million
  // characters that never close.
  const int levels = 10 * 1024 * 1024 / 3;
  QString deep;
  deep.reserve(levels * 3);
  for (int i = 0; i < levels; ++i)
    deep += u"<a>"_s;
  ReporterScope reporter;
  TcMetaData root;
  root.SetXML(deep);
  EXPECT_EQ(root.GetCount(), 0);
  ASSERT_EQ(MessageTexts(&root).size(), 1);
  EXPECT_TRUE(MessageTexts(&root).first().contains(u"nested deeper than 10000 levels"_s));
  EXPECT_EQ(reporter.reports.size(), 1);

  // The default MaxDepth; a document exactly that deep must still read.
  const int limit = TcXmlReadOptions().MaxDepth;
  QString atLimit;
  for (int i = 0; i < limit; ++i)
    atLimit += u"<OBJECT NAME='N'>"_s;
  for (int i = 0; i < limit; ++i)
    atLimit += u"</OBJECT>"_s;
  root.SetXML(atLimit);
  EXPECT_EQ(root.Messages(), nullptr);
  // The outermost OBJECT becomes the root itself, so its kind is ekObject.
  EXPECT_EQ(root.Kind(), ekObject);
  // The name index holds one entry for each of the limit OBJECT elements.
  EXPECT_EQ(root.NameIndex().size(), limit);
  // One more wrapping level passes the limit, so the whole document fails with a single message.
  root.SetXML(u"<a>"_s + atLimit + u"</a>"_s);
  EXPECT_EQ(root.GetCount(), 0);
  EXPECT_EQ(MessageTexts(&root).size(), 1);
  // Covers the whole test, including building and refusing the ten-million-character document.
  EXPECT_LT(timer.elapsed(), 60000);
}

TEST(MetaDataXmlHostile, AHandlerFailureIsAFatalErrorToo)
{
  class Throwing final : public TSAXContentHandler_Custom
  {
  public:
    // Throws only for BOOM, so the same handler serves both a failing parse and a passing one.
    void StartElement(const QString &, const QString &localName, const QString &,
                      const TcXmlAttributes &) override
    {
      if (localName == u"BOOM"_s)
        throw TcException(u"handler failed"_s);
    }
  };
  Throwing handler;
  // A TcException from the handler ends the parse, and its text is returned as the error.
  EXPECT_EQ(ParseXmlDocument(u"<A><BOOM/></A>"_s, handler), std::optional<QString>(u"handler failed"_s));
  // After a failure the same handler parses again, and success gives nullopt.
  EXPECT_EQ(ParseXmlDocument(u"<A><B/></A>"_s, handler), std::nullopt);
}

// ---------------------------------------------------------------- writing

TEST(MetaDataXmlWrite, LayoutOfValuesChildrenAndEmptyElements)
{
  TcMetaData root;
  // The written layout uses CR LF and one tab per depth; a value follows its start tag directly,
  // children start on the next line, and an element with neither a value nor children closes
  // itself.
  root.SetXML(u"<ROOT RDBMS='X'><OBJECT NAME='T' DEPENDENCY='A, B'>head<FIELD NAME='F'/>"
              "<SQL TYPE='CONTENT'>select 1</SQL></OBJECT><FIELD/></ROOT>"_s);
  EXPECT_EQ(root.GetXML(), u"<ROOT RDBMS=\"X\">\r\n"
                           "\t<OBJECT NAME=\"T\" DEPENDENCY=\"A, B\">head\r\n"
                           "\t\t<FIELD NAME=\"F\"/>\r\n"
                           "\t\t<SQL TYPE=\"CONTENT\">select 1</SQL>\r\n"
                           "\t</OBJECT>\r\n"
                           "\t<FIELD/>\r\n"
                           "</ROOT>\r\n"_s);
}

TEST(MetaDataXmlWrite, FieldsKindZeroNamesAndPositionAreWritten)
{
  TcMetaData root;
  // Fields are written in a fixed order, FLAGS, filter, ITEM, ALIAS, POS, whatever their order in
  // the input. Flags are written in canonical spelling and order, filter keeps the case it was
  // read in, and kind-zero elements keep their element names.
  root.SetXML(u"<Definition><Group NAME='g'><MAP POS='3' ALIAS='a' ITEM='1,.' filter='xy' "
              "FLAGS='LowerCase,UpperCase'/></Group></Definition>"_s);
  EXPECT_EQ(root.GetXML(),
            u"<Definition>\r\n"
            "\t<Group NAME=\"g\">\r\n"
            "\t\t<MAP FLAGS=\"UpperCase, LowerCase\" filter=\"xy\" ITEM=\"1,.\" ALIAS=\"a\" POS=\"3\"/>\r\n"
            "\t</Group>\r\n"
            "</Definition>\r\n"_s);
}

TEST(MetaDataXmlWrite, EscapesInValuesBecomeRealLineBreaks)
{
  TcMetaData root;
  // The surrounding blanks are trimmed. \n becomes CR LF, \t two spaces, and \p a line break
  // followed by &#182;, as the expected text at 392 shows.
  root.SetXML(u"<SQL>  select a\\nfrom t\\twhere x &lt; 1\\pnext  </SQL>"_s);
  const QString xml = root.GetXML();
  EXPECT_EQ(xml, u"<SQL>select a\r\nfrom t  where x &lt; 1\r\n&#182;next</SQL>\r\n"_s);
  TcMetaData again;
  again.SetXML(xml);
  // Read back, the value holds real line breaks, and expanding the escapes of both values gives
  // equal text.
  EXPECT_EQ(again.GetValue(), u"select a\nfrom t  where x < 1\n\u00b6next"_s);
  EXPECT_EQ(ExpandEscapes(again.GetValue()), ExpandEscapes(root.GetValue()));
}

// Everything the writer produces is well-formed and reads back to the same
// tree, whatever the nodes hold.
TEST(MetaDataXmlWrite, AwkwardContentStaysWellFormed)
{
  TcMetaData root;
  root.SetKind(ekNone);
  root.SetName(u"quote\" amp& lt< gt> apos' \u00e9\r\n\ttab"_s);
  auto *child = new TcMetaData(&root);
  root.Add(child);
  child->SetKind(ekSQL);
  child->SetName({});
  // \x01 and \x1f cannot stand in an XML document; the value read back at 441 shows them gone,
  // leaving two blanks before "end".
  child->SetValue(u"a < b && c > d \"q\" \u00e9\u4e2d\U0001F600 ]]> \x01\x1f end"_s);
  child->SetAttributeValue(u"NOTE"_s, eakAttribute, u"x\"y&z<\n"_s);
  child->SetAttributeValue(u"EMPTY"_s, eakAttribute, {});
  // Names no attribute can carry, or that reading would take for a field,
  // travel as ATTRIBUTE elements.
  child->SetAttributeValue(u"has blank"_s, eakAttribute, u"1"_s);
  TcMetaData *lower = child->SetAttributeValue(u"x"_s, eakAttribute, u"2"_s);
  // The rename goes through the TcObject base, giving an attribute the lowercase name "lower".
  lower->TcObject::SetName(u"lower"_s);
  // An attribute named ITEM must not be read back as the ITEM field, as the check at 447 confirms.
  child->SetAttributeValue(u"ITEM"_s, eakAttribute, u"3"_s);
  // A property-kind attribute keeps its kind through writing and reading.
  child->SetAttributeValue(u"ORIGIN"_s, eakProperty, u"prop"_s);
  auto *unnamed = new TcMetaData(&root);
  root.Add(unnamed);
  unnamed->SetKind(ekNone);
  // A name with a blank cannot be an element name; it reads back as DEFINITION, as 449 shows.
  unnamed->SetElementName(u"bad name"_s);

  const QString xml = root.GetXML();
  // Characters above 127 are written as character references.
  for (QChar c : xml)
    ASSERT_LT(c.unicode(), 128) << "written documents are ASCII";
  // Qt's own stream reader checks well-formedness, independent of the reader under test.
  QXmlStreamReader reader(xml);
  while (!reader.atEnd())
    reader.readNext();
  ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString() << "\n" << xml.toStdString();

  TcMetaData back;
  back.SetXML(xml);
  ASSERT_EQ(back.Messages(), nullptr) << back.GetMessagesText(0).toStdString();
  EXPECT_EQ(back.Name(), root.Name());
  TcMetaData *sql = back.FindChildByType(ekSQL, {});
  ASSERT_NE(sql, nullptr);
  // A value followed by child elements comes back with the line break and
  // indentation before the first child; templates are used trimmed.
  EXPECT_EQ(ExpandEscapes(sql->GetValue()), u"a < b && c > d \"q\" \u00e9\u4e2d\U0001F600 ]]>  end"_s);
  EXPECT_EQ(sql->GetAttributeValue(u"NOTE"_s), u"x\"y&z<\n"_s);
  EXPECT_TRUE(sql->HasAttribute(u"EMPTY"_s));
  EXPECT_EQ(sql->GetAttributeValue(u"has blank"_s), u"1"_s);
  EXPECT_EQ(sql->GetAttributeValue(u"lower"_s), u"2"_s);
  EXPECT_EQ(sql->GetAttributeValue(u"ITEM"_s), u"3"_s);
  EXPECT_TRUE(sql->ItemSpec().isEmpty());
  EXPECT_EQ(sql->GetAttributeValue(u"ORIGIN"_s, eakProperty), u"prop"_s);
  EXPECT_EQ(Child(&back, 1)->ElementName(), u"DEFINITION"_s);
}

// ---------------------------------------------------------------- round trips

void ExpectSameTree(const TcMetaData *expected, const TcMetaData *actual, const QString &path)
{
  // An ASSERT in this void helper stops only the current subtree's comparison on a mismatch of
  // kind or child count.
  ASSERT_EQ(actual->Kind(), expected->Kind()) << path.toStdString();
  EXPECT_EQ(actual->Name(), expected->Name()) << path.toStdString();
  if (expected->Kind() == ekNone) {
    // Only kind-zero nodes are compared by element name; other nodes are compared by kind alone.
    EXPECT_EQ(actual->ElementName(), expected->ElementName()) << path.toStdString();
  }
  // Values are compared after expanding escapes, because the writer turns escapes into real line
  // breaks.
  EXPECT_EQ(ExpandEscapes(actual->GetValue()), ExpandEscapes(expected->GetValue())) << path.toStdString();
  EXPECT_EQ(actual->DependencyText(), expected->DependencyText()) << path.toStdString();
  EXPECT_EQ(actual->Flags(), expected->Flags()) << path.toStdString();
  EXPECT_EQ(actual->ItemSpec(), expected->ItemSpec()) << path.toStdString();
  EXPECT_EQ(actual->Alias(), expected->Alias()) << path.toStdString();
  EXPECT_EQ(actual->Filter(), expected->Filter()) << path.toStdString();
  EXPECT_EQ(actual->Pos(), expected->Pos()) << path.toStdString();
  ASSERT_EQ(actual->GetCount(), expected->GetCount()) << path.toStdString();
  for (int i = 0; i < expected->GetCount(); ++i)
    ExpectSameTree(Child(expected, i), Child(actual, i), path + u'/' + Child(expected, i)->Name());
}

void ExpectRoundTrip(const QString &document, const QString &label)
{
  TcMetaData first;
  // Read, write, read again and write again: the second write must equal the first, so written
  // text is a fixed point.
  first.SetXML(document);
  const QString written = first.GetXML();
  TcMetaData second;
  second.SetXML(written);
  EXPECT_EQ(second.GetMessagesText(emlFatalError), QString()) << label.toStdString();
  // Messages must match too: an unresolved reference, such as the BROKEN dependency in the rich
  // document, is reported on both readings.
  EXPECT_EQ(second.GetMessagesText(0), first.GetMessagesText(0)) << label.toStdString();
  ExpectSameTree(&first, &second, label);
  EXPECT_EQ(second.GetXML(), written) << label.toStdString();
}

TEST(MetaDataXmlRoundTrip, ARichDocument)
{
  ExpectRoundTrip(
      u"<Tabulex RDBMS='Test' CAPTION='[User ID]@[Data Source]'>"
      "<FEATURE TYPE='SECTION'><ITEM NAME='Views'>FALSE</ITEM></FEATURE>"
      "<OPTION TYPE='Column Name Delimiter'>&quot;,&quot;</OPTION>"
      "<OBJECT NAME='SCHEMA'><OBJECT NAME='TABLE' DEPENDENCY='SCHEMA' Description='Table &amp; view'>"
      "<DISPLAY TYPE='GRAPH'>[NAME]</DISPLAY>"
      "<FIELD NAME='NAME' ITEM='1,.' FLAGS='UpperCase' filter='ABC'/>"
      "<FIELD NAME='KIND'><VALUE NAME='T' TRANSLATION='TABLE, BASE TABLE'/></FIELD>"
      "<FIELD NAME='REF' MTOK='SCHEMA.TABLE.NAME'/>"
      "<SQL MODE='X'>SELECT name\\n  FROM t\\n WHERE x &lt;&gt; 'a'</SQL>"
      "<CLAUSE><MAP NAME='M' POS='2'/></CLAUSE>"
      "<SCRIPT TYPE='CREATE'>'create table ' sqlname([NAME]) '('\\n[COLUMN]\\n')'</SCRIPT>"
      "<RULE TYPE='Warning' DEPENDENCY='select 1, 2'>[[NAME] like 'X%' ? 'x' : '']</RULE>"
      "</OBJECT></OBJECT><Extension NAME='kind zero' custom='1'><ITEM/></Extension>"
      "<OBJECT NAME='BROKEN' DEPENDENCY='NOWHERE'/>"
      "</Tabulex>"_s,
      u"rich"_s);
}

// The definition documents shipped beside the program (none yet is fine).
TEST(MetaDataXmlRoundTrip, ShippedDefinitions)
{
  const QDir folder(QCoreApplication::applicationDirPath());
  // Only XML files whose first element carries RDBMS count as definitions; the others are skipped.
  for (const QString &name : folder.entryList({u"*.xml"_s}, QDir::Files)) {
    const QString text = LoadTextFile(folder.filePath(name));
    QXmlStreamReader probe(text);
    // Reads up to the first start element only, which is enough to see its attributes.
    while (!probe.atEnd() && probe.readNext() != QXmlStreamReader::StartElement) {
    }
    if (!probe.isStartElement() || !probe.attributes().hasAttribute(u"RDBMS"_s))
      continue;
    SCOPED_TRACE(name.toStdString());
    TcMetaData definition;
    definition.SetXML(text);
    EXPECT_EQ(definition.GetMessagesText(emlFatalError), QString());
    ExpectRoundTrip(text, name);
  }
}

} // namespace
