// The Schema Explorer's logic without its window: script order and text,
// alerts and their report, the object tree's nodes and explorer files.
#include "engine/instances/SchemaExplorer.h"

#include "engine/instances/ProcessAlert.h"
#include "engine/instances/ReverseEngineer.h"
#include "engine/running/Connection.h"
#include "foundation/PreferenceLib.h"
#include "foundation/TextRoutines.h"
#include "support/TestEnv.h"

#include "DataTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <memory>
#include <ostream>

using namespace Qt::StringLiterals;

// Lets googletest print QString values as quoted text in failure messages; inline permits the same
// definition in other test files.
inline void PrintTo(const QString &text, std::ostream *os)
{
  *os << '"' << text.toStdString() << '"';
}

namespace {

// TABLE and its COLUMNs are displayed; SETTING is not, so the alerts of its
// instances belong to no display object. GROUP is a container without a
// display of its own that holds displayable ITEMs.
const QString Definition = uR"(<DEFINITION RDBMS="Test">
  <OBJECT NAME="TABLE" ID="NAME">
    <DISPLAY>[NAME]</DISPLAY>
    <FIELD NAME="NAME"/>
    <FIELD NAME="NOTE"/>
    <SCRIPT TYPE="CREATE">'CREATE TABLE ' [NAME] ';\p'</SCRIPT>
    <SCRIPT TYPE="DROP">'DROP TABLE ' [NAME] ';\p'</SCRIPT>
    <RULE NAME="NOTED" TYPE="Warning">[[NOTE] != '' ? 'Note on ' [NAME] ': ' [NOTE] : '']<INFO>'Table ' [NAME] ' has a note:\n' [NOTE]</INFO><SQL>'COMMENT ON ' [NAME] ';'</SQL></RULE>
    <RULE NAME="BAD" TYPE="Error">[[NOTE] = 'bad' ? 'Bad ' [NAME] : '']</RULE>
    <OBJECT NAME="COLUMN">
      <DISPLAY>[TABLE.NAME] '.' [NAME]</DISPLAY>
      <FIELD NAME="NAME"/>
      <SCRIPT TYPE="CREATE">'-- column ' [NAME]</SCRIPT>
    </OBJECT>
  </OBJECT>
  <OBJECT NAME="SETTING">
    <FIELD NAME="NAME"/>
    <RULE NAME="SET" TYPE="Information">'Setting ' [NAME]</RULE>
  </OBJECT>
  <OBJECT NAME="GROUP">
    <FIELD NAME="NAME"/>
    <OBJECT NAME="ITEM">
      <DISPLAY>'Item ' [NAME]</DISPLAY>
      <FIELD NAME="NAME"/>
    </OBJECT>
  </OBJECT>
</DEFINITION>)"_s;

// The shared data-test tree built from this file's definition; the helpers add instances by their
// dotted definition path.
struct Tree : datatest::Tree
{
  Tree() : datatest::Tree(Definition) {}

  // The NAME field is always added; NOTE only when non-empty, so a table without a note has no
  // NOTE item at all.
  TcData *AddObject(TcData *parent, const QString &path, const QString &name, const QString &note = {})
  {
    TcData *object = Add(parent, Def(path));
    Add(object, Def(path + u".NAME"_s), name);
    if (!note.isEmpty())
      Add(object, Def(path + u".NOTE"_s), note);
    return object;
  }
  TcData *AddTable(const QString &name, const QString &note = {})
  {
    return AddObject(&Root, u"TABLE"_s, name, note);
  }
  TcData *AddColumn(TcData *table, const QString &name) { return AddObject(table, u"TABLE.COLUMN"_s, name); }
};

QStringList DisplayTexts(const QList<TcData *> &list)
{
  QStringList texts;
  for (const TcData *object : list)
    texts << object->GetDisplayText();
  return texts;
}

// A tree view that records its nodes.
class FakeNode final : public TcTreeNode
{
public:
  FakeNode(QString caption, TcObject *object) : Caption(std::move(caption)), Object(object) {}
  // Each child is owned by its parent's vector of unique_ptr, so the returned pointer stays valid
  // as more children are added.
  TcTreeNode *AddChildNode(const QString &caption, TcObject *object) override
  {
    Children.push_back(std::make_unique<FakeNode>(caption, object));
    return Children.back().get();
  }
  TcTreeNode *FindChildNode(const TcObject *object) const override
  {
    for (const auto &child : Children)
      if (child->Object == object)
        return child.get();
    return nullptr;
  }
  QString Caption;
  TcObject *Object;
  std::vector<std::unique_ptr<FakeNode>> Children;
};

class FakeView final : public TcTreeView
{
public:
  TcTreeNode *AddTopLevelNode(const QString &caption, TcObject *object) override
  {
    Top.push_back(std::make_unique<FakeNode>(caption, object));
    return Top.back().get();
  }
  // One line per node, indented by depth.
  QString Text() const
  {
    // Iterative pre-order walk with an explicit stack. Children are pushed in reverse so the first
    // child pops first; each level indents two spaces, e.g. a table at depth 1 prints as "  a".
    QStringList lines;
    std::vector<std::pair<const FakeNode *, int>> pending;
    for (auto it = Top.rbegin(); it != Top.rend(); ++it)
      pending.emplace_back(it->get(), 0);
    while (!pending.empty()) {
      const auto [node, depth] = pending.back();
      pending.pop_back();
      lines << QString(depth * 2, u' ') + node->Caption;
      for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it)
        pending.emplace_back(it->get(), depth + 1);
    }
    return lines.join(u'\n');
  }
  std::vector<std::unique_ptr<FakeNode>> Top;
};

} // namespace

// ---------------------------------------------------------------- script order

TEST(SchemaExplorer, SortByDependenciesPlacesObjectsAfterWhatTheyDependUpon)
{
  // One case per ordering rule, with its label streamed on failure.
  struct Case
  {
    const char *name;
    QStringList list;
    // "a>b": a depends upon b. "a>x" where x is not in the list names an
    // object outside it.
    QStringList links;
    QStringList expected;
  };
  // In "depending on a cycle", c is free and goes first, e depends on a cycle member yet still
  // precedes it, and the a–b cycle closes the list in tree order.
  const Case cases[] = {
      {"chain", {u"a"_s, u"b"_s, u"c"_s}, {u"a>b"_s, u"b>c"_s}, {u"c"_s, u"b"_s, u"a"_s}},
      {"independent", {u"a"_s, u"b"_s, u"c"_s}, {}, {u"a"_s, u"b"_s, u"c"_s}},
      {"two-cycle after everything else, in tree order",
       {u"a"_s, u"b"_s, u"c"_s, u"d"_s},
       {u"a>b"_s, u"b>a"_s, u"d>c"_s},
       {u"c"_s, u"d"_s, u"a"_s, u"b"_s}},
      {"depending on a cycle",
       {u"e"_s, u"a"_s, u"b"_s, u"c"_s},
       {u"a>b"_s, u"b>a"_s, u"e>a"_s},
       {u"c"_s, u"e"_s, u"a"_s, u"b"_s}},
      {"outside the list", {u"a"_s, u"b"_s}, {u"a>x"_s, u"b>a"_s}, {u"a"_s, u"b"_s}},
      {"through a field of the target", {u"a"_s, u"b"_s}, {u"a>b.NAME"_s}, {u"b"_s, u"a"_s}},
  };
  for (const Case &test : cases) {
    // A fresh tree per case so dependencies do not carry over; all six tables are made, so x
    // exists but stays outside the list.
    Tree tree;
    QHash<QString, TcData *> tables;
    for (const QString &name : {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"x"_s})
      tables.insert(name, tree.AddTable(name));
    for (const QString &link : test.links) {
      const QString from = link.section(u'>', 0, 0);
      const QString to = link.section(u'>', 1);
      // "b.NAME" makes a depend on b's NAME field item rather than on b itself; to.left(1) picks
      // the one-letter table name.
      TcData *target =
          to.endsWith(u".NAME"_s) ? tables.value(to.left(1))->FindItemByName(u"NAME"_s) : tables.value(to);
      tables.value(from)->AddDependency(target);
    }
    QList<TcData *> list;
    for (const QString &name : test.list)
      list << tables.value(name);
    SortByDependencies(list);
    EXPECT_EQ(DisplayTexts(list), test.expected) << test.name;
  }
}

TEST(SchemaExplorer, CollectDisplayObjectsOfAnInstanceAndOfACategory)
{
  Tree tree;
  TcData *a = tree.AddTable(u"a"_s);
  tree.AddColumn(a, u"a1"_s);
  tree.AddColumn(a, u"a2"_s);
  TcData *b = tree.AddTable(u"b"_s);
  tree.AddColumn(b, u"b1"_s);
  TcData *group = tree.AddObject(&tree.Root, u"GROUP"_s, u"g"_s);
  tree.AddObject(group, u"GROUP.ITEM"_s, u"i1"_s);

  // An instance gives itself and then its displayed descendants; a definition gives every instance
  // of it in the tree, in tree order.
  EXPECT_EQ(DisplayTexts(CollectDisplayObjects(a, &tree.Root)), QStringList({u"a"_s, u"a.a1"_s, u"a.a2"_s}));
  EXPECT_EQ(DisplayTexts(CollectDisplayObjects(tree.Def(u"TABLE"_s), &tree.Root)),
            QStringList({u"a"_s, u"a.a1"_s, u"a.a2"_s, u"b"_s, u"b.b1"_s}));
  EXPECT_EQ(DisplayTexts(CollectDisplayObjects(tree.Def(u"TABLE.COLUMN"_s), &tree.Root)),
            QStringList({u"a.a1"_s, u"a.a2"_s, u"b.b1"_s}));
  // A container that is not displayed itself gives what it holds.
  EXPECT_EQ(DisplayTexts(CollectDisplayObjects(group, &tree.Root)), QStringList({u"Item i1"_s}));
  // A null object gives an empty list.
  EXPECT_TRUE(CollectDisplayObjects(nullptr, &tree.Root).isEmpty());
}

TEST(SchemaExplorer, ScriptChoicesAreTheScriptTypesThenTheDocuments)
{
  Tree tree;
  // The SCRIPT types found in the definition come first, then the two fixed document choices.
  EXPECT_EQ(ScriptChoices(&tree.Meta),
            QStringList({u"CREATE"_s, u"DROP"_s, u"Instance Data XML"_s, u"Meta Data XML"_s}));
}

TEST(SchemaExplorer, BuildScriptTextOrdersObjectsAndReportsProgress)
{
  Tree tree;
  TcData *a = tree.AddTable(u"a"_s);
  tree.AddColumn(a, u"a1"_s);
  TcData *b = tree.AddTable(u"b"_s);
  a->AddDependency(b);

  QList<std::pair<int, int>> calls;
  const QString text =
      BuildScriptText(tree.Def(u"TABLE"_s), &tree.Root, u"CREATE"_s, [&](int index, int count) {
        calls.append({index, count});
      });
  // b first: a depends upon it, and a's column waits for a. The pilcrow of
  // \p stays for the console.
  EXPECT_EQ(text,
            u"CREATE TABLE b;\r\n\u00B6\r\n\r\nCREATE TABLE a;\r\n\u00B6\r\n\r\n-- column a1\r\n\r\n"_s);
  EXPECT_EQ(calls, (QList<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));

  // For a single instance only its own script is built, and the progress callback can be left out.
  EXPECT_EQ(BuildScriptText(a, &tree.Root, u"DROP"_s), u"DROP TABLE a;\r\n\u00B6\r\n\r\n"_s);
}

TEST(SchemaExplorer, DocumentChoicesShowStoredValuesAsTheyAre)
{
  Tree tree;
  // Backslash sequences and tabs in data are not escapes of a template.
  TcData *a = tree.AddTable(u"a"_s, u"C:\\new\\part\tx"_s);

  // The instance document writes stored data as XML: backslashes stay as they are and the tab
  // becomes a character reference; no console or RTF markers appear.
  const QString xml = BuildScriptText(a, &tree.Root, InstanceDataXmlChoice);
  EXPECT_TRUE(xml.contains(u">C:\\new\\part&#9;x</NOTE>"_s)) << xml.toStdString();
  EXPECT_FALSE(xml.contains(u"\u00B6"_s));
  EXPECT_FALSE(xml.contains(u"\\par "_s));
  EXPECT_TRUE(xml.endsWith(u"</TABLE>\r\n\r\n"_s)) << xml.toStdString();

  // The definition of the instance, or of the category, once.
  const QString meta = BuildScriptText(a, &tree.Root, MetaDataXmlChoice);
  EXPECT_EQ(meta, tree.Def(u"TABLE"_s)->GetXML());
  EXPECT_EQ(BuildScriptText(tree.Def(u"TABLE.COLUMN"_s), &tree.Root, MetaDataXmlChoice),
            tree.Def(u"TABLE.COLUMN"_s)->GetXML());
}

// ---------------------------------------------------------------- alerts

TEST(SchemaExplorer, AlertsOfDisplayedObjectsAreListedAndReportedInTreeOrder)
{
  // a's note "bad" raises both the NOTED warning and the BAD error, b raises nothing, and c raises
  // a warning. SETTING raises an Information alert but has no display object.
  Tree tree;
  TcData *a = tree.AddTable(u"a"_s, u"bad"_s);
  tree.AddTable(u"b"_s);
  TcData *c = tree.AddTable(u"c"_s, u"check"_s);
  tree.AddObject(&tree.Root, u"SETTING"_s, u"s1"_s);

  // No alerts yet: an empty report.
  EXPECT_EQ(GetAlertReport(&tree.Root), QString());

  ASSERT_TRUE(ComputeAlerts(&tree.Root));
  // The SETTING's alert exists but has no display object.
  EXPECT_EQ(tree.Root.Items().size(), 4);
  // Index 3 is the SETTING instance, the fourth one added to the root.
  EXPECT_EQ(static_cast<TcData *>(tree.Root.GetItem(3))->Alerts().GetCount(), 1);

  // One line per alert: level, display text and message, separated by tabs and ended by CRLF, in
  // tree order and then rule order; the SETTING alert is left out.
  EXPECT_EQ(GetAlertReport(&tree.Root), u"Warning\ta\tNote on a: bad\r\n"
                                        u"Error\ta\tBad a\r\n"
                                        u"Warning\tc\tNote on c: check\r\n"_s);

  // With raising on, each object's icon is set to the highest alert level found; b has no alerts
  // and keeps -1.
  const QList<TcAlertEntry> entries = CollectAlerts(&tree.Root, true);
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries.at(0).displayObject, a);
  EXPECT_EQ(entries.at(2).displayObject, c);
  EXPECT_EQ(entries.at(1).alert->GetValue(), u"Bad a"_s);
  // The icon takes the highest level shown for the object.
  EXPECT_EQ(a->Icon(), qint32(ealError));
  EXPECT_EQ(c->Icon(), qint32(ealWarning));
  EXPECT_EQ(static_cast<TcData *>(tree.Root.GetItem(1))->Icon(), -1);

  // Without raising, icons stay as they are.
  a->SetIcon(-1);
  CollectAlerts(&tree.Root, false);
  EXPECT_EQ(a->Icon(), -1);
}

TEST(SchemaExplorer, AlertTextInBothForms)
{
  Tree tree;
  TcData *a = tree.AddTable(u"we{ird}\\x"_s, u"line one"_s);
  ASSERT_TRUE(ComputeAlerts(&tree.Root));
  ASSERT_GE(a->Alerts().GetCount(), 1);
  const auto *alert = static_cast<const TcRuleResult *>(a->Alerts().GetItem(0));

  // The SQL form fills the rule's SQL template with the raw data, with no escaping.
  EXPECT_EQ(GetAlertText(alert, eatSQL, nullptr), u"COMMENT ON we{ird}\\x;"_s);

  TcPreferenceList prefs;
  prefs.LoadDefaults();
  const QString header = prefs.GetPrefRtfFont(u"Object Header Font"_s);
  const QString body = prefs.GetPrefRtfFont(u"Object Text Font"_s);
  // The rich form puts the INFO text into the header font template and the SQL into the body font
  // template by replacing %s.
  const QString rich = GetAlertText(alert, eatRich, &prefs);
  // Data characters that mean something in RTF are escaped; the line break
  // of the INFO template becomes a paragraph.
  EXPECT_EQ(rich,
            QString(header).replace(u"%s"_s, u"Table we\\{ird\\}\\\\x has a note:\\par line one\\par "_s) +
                QString(body).replace(u"%s"_s, u"COMMENT ON we\\{ird\\}\\\\x;"_s));

  // An alert without its rule (read from a file whose definition lost it).
  TcRuleResult orphan(a);
  // An alert with no rule, or no alert at all, gives empty text in either form.
  EXPECT_EQ(GetAlertText(&orphan, eatRich, &prefs), QString());
  EXPECT_EQ(GetAlertText(nullptr, eatSQL, &prefs), QString());
}

// ---------------------------------------------------------------- object tree

TEST(SchemaExplorer, ObjectTreeGivesEachObjectCategoryNodesOfItsOwn)
{
  Tree tree;
  TcData *a = tree.AddTable(u"a"_s);
  tree.AddColumn(a, u"a1"_s);
  TcData *b = tree.AddTable(u"b"_s);
  tree.AddColumn(b, u"b1"_s);
  TcData *group = tree.AddObject(&tree.Root, u"GROUP"_s, u"g"_s);
  tree.AddObject(group, u"GROUP.ITEM"_s, u"i1"_s);

  FakeView view;
  // Each displayed instance is added to the fake view as the root announces it.
  tree.Root.SetOnDisplay([&](TcData *instance) { AddObjectNode(view, instance); });
  tree.Root.NotifyDisplayObjects();
  // Each table lists its own columns; a top-level category is one node.
  EXPECT_EQ(view.Text(), u"TABLE\n"
                         u"  a\n"
                         u"    COLUMN\n"
                         u"      a.a1\n"
                         u"  b\n"
                         u"    COLUMN\n"
                         u"      b.b1\n"
                         u"ITEM\n"
                         u"  Item i1"_s);
  // Definitions remember their category node and instances their own node, each pointing back at
  // its object.
  EXPECT_EQ(static_cast<FakeNode *>(tree.Def(u"TABLE"_s)->TreeNode())->Object, tree.Def(u"TABLE"_s));
  EXPECT_EQ(static_cast<FakeNode *>(b->TreeNode())->Object, b);

  // Adding a node twice changes nothing; a third column joins its table's.
  AddObjectNode(view, b);
  // Still two top-level nodes, TABLE and ITEM, after adding b a second time.
  EXPECT_EQ(view.Top.size(), 2u);
  tree.AddColumn(b, u"b2"_s);
  tree.Root.NotifyDisplayObjects();
  // Under b its category node stands for b's columns only.
  EXPECT_EQ(DisplayTexts(CollectDisplayObjects(tree.Def(u"TABLE.COLUMN"_s), b)),
            (QStringList{u"b.b1"_s, u"b.b2"_s}));
  EXPECT_TRUE(view.Text().endsWith(u"  b\n    COLUMN\n      b.b1\n      b.b2\nITEM\n  Item i1"_s))
      << view.Text().toStdString();

  // After the view is cleared, the remembered nodes are forgotten and the
  // next display builds them anew.
  ForgetTreeNodes(&tree.Meta, &tree.Root);
  EXPECT_EQ(a->TreeNode(), nullptr);
  EXPECT_EQ(tree.Def(u"TABLE.COLUMN"_s)->TreeNode(), nullptr);
  FakeView fresh;
  tree.Root.SetOnDisplay([&](TcData *instance) { AddObjectNode(fresh, instance); });
  tree.Root.NotifyDisplayObjects();
  EXPECT_EQ(fresh.Text(), view.Text());
}

TEST(SchemaExplorer, ObjectNodeBuildsMissingAncestorsFirst)
{
  Tree tree;
  TcData *a = tree.AddTable(u"a"_s);
  TcData *column = tree.AddColumn(a, u"a1"_s);
  FakeView view;
  // A column shown before its table brings the table's node with it.
  AddObjectNode(view, column);
  EXPECT_EQ(view.Text(), u"TABLE\n  a\n    COLUMN\n      a.a1"_s);
  EXPECT_NE(a->TreeNode(), nullptr);
}

TEST(SchemaExplorer, DisplayTextsWorkedOutTogetherAreEachObjectsInOrder)
{
  Tree tree;
  // Past the size that splits the work between threads; a column's text
  // reads its table's name.
  for (int i = 0; i < 1500; ++i)
    tree.AddColumn(tree.AddTable(u"t%1"_s.arg(i)), u"c%1"_s.arg(i));
  const QList<TcData *> shown = tree.Root.DisplayObjects();
  ASSERT_EQ(shown.size(), 3000);
  // The results must match the one-at-a-time texts position by position. The first three show tree
  // order: t0, its column t0.c0, then t1.
  EXPECT_EQ(DisplayTextsOf(shown), DisplayTexts(shown));
  EXPECT_EQ(DisplayTextsOf(shown.mid(0, 3)), (QStringList{u"t0"_s, u"t0.c0"_s, u"t1"_s}));
  EXPECT_TRUE(DisplayTextsOf({}).isEmpty());

  // A node given its text shows that one.
  FakeView view;
  const QString given = u"shown"_s;
  // The given text replaces the caption the object would show.
  AddObjectNode(view, shown.at(0), &given);
  EXPECT_EQ(view.Text(), u"TABLE\n  shown"_s);
}

TEST(SchemaExplorer, DisplayObjectsAndForgettingNodesCoverEveryNodeInOrder)
{
  struct Case
  {
    const char *label;
    int tables;
  };
  // Below and well past the sizes that share the walk between threads.
  for (const Case &c : {Case{"one table", 1}, Case{"a few", 20}, Case{"thousands", 3000}}) {
    SCOPED_TRACE(c.label);
    Tree tree;
    for (int i = 0; i < c.tables; ++i) {
      TcData *table = tree.AddTable(u"t%1"_s.arg(i));
      tree.AddColumn(table, u"a"_s);
      tree.AddColumn(table, u"b"_s);
      if (i % 7 == 0)
        tree.AddView(u"v%1"_s.arg(i));
    }
    QList<TcData *> notified;
    tree.Root.SetOnDisplay([&](TcData *node) { notified << node; });
    tree.Root.NotifyDisplayObjects();
    // Notification order must equal the DisplayObjects list.
    EXPECT_EQ(tree.Root.DisplayObjects(), notified);
    // A batch at a time, as the window shows a large tree, in the same order.
    TcDisplayObjectWalk walk(&tree.Root);
    QList<TcData *> walked;
    // Batches of seven, concatenated, must give the same order; an empty batch ends the walk.
    for (QList<TcData *> batch = walk.Next(7); !batch.isEmpty(); batch = walk.Next(7))
      walked << batch;
    EXPECT_EQ(walked, notified);

    FakeView view;
    tree.Root.SetOnDisplay([&](TcData *instance) { AddObjectNode(view, instance); });
    tree.Root.NotifyDisplayObjects();
    // After building a view, forgetting must clear the node remembered on every displayed object.
    ForgetTreeNodes(&tree.Meta, &tree.Root);
    int remembered = 0;
    for (TcData *node : notified)
      remembered += node->TreeNode() != nullptr;
    EXPECT_EQ(remembered, 0);
  }
}

// ---------------------------------------------------------------- files

namespace {

// A program folder of its own, holding one definition document.
class ExplorerFileTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // A program folder in scratch space holds test.xml with the definition, and the program folder
    // is pointed at it.
    m_folder = testenv::scratchDir() + u"/program"_s;
    QDir().mkpath(m_folder);
    Write(m_folder + u"/test.xml"_s, Definition);
    SetProgramFolder(m_folder);
  }
  // Reset to empty so later tests do not look up definitions in this folder.
  void TearDown() override { SetProgramFolder({}); }

  static void Write(const QString &path, const QString &text) { ASSERT_TRUE(SaveTextFile(path, text)); }

  // A saved tree's document, written with the definition path given.
  static QString Document(const QString &definitionPath)
  {
    // The connection lives only inside this call, and the XML is taken before it goes out of
    // scope. The definition path is what the saved document records.
    Tree tree;
    TcConnection connection;
    connection.SetMetaFile(definitionPath);
    tree.Meta.SetConnection(&connection);
    TcData *a = tree.AddTable(u"a"_s, u"n"_s);
    tree.AddColumn(a, u"a1"_s);
    tree.AddTable(u"b"_s);
    return tree.Root.GetXML();
  }

  QString m_folder;
};

} // namespace

TEST_F(ExplorerFileTest, OpensWithTheDefinitionOfTheSameLeafNameBesideTheProgram)
{
  // The document names a folder that does not exist; loading finds test.xml by its leaf name in
  // the program folder instead.
  const QString text = Document(u"/no/such/folder/test.xml"_s);
  TcConnection connection;
  TcMetaData definition;
  definition.SetConnection(&connection);
  TcData tree;
  QString error;
  ASSERT_TRUE(LoadInstanceXML(text, definition, tree, &error)) << error.toStdString();
  EXPECT_EQ(error, QString());
  // An empty definition is filled from the program folder's document, and the tree gets the two
  // saved tables.
  EXPECT_FALSE(definition.GetIsEmpty());
  EXPECT_EQ(tree.GetCount(), 2);
  EXPECT_EQ(DisplayTexts(CollectDisplayObjects(&tree, &tree)), QStringList({u"a"_s, u"a.a1"_s, u"b"_s}));
  // The workspace keeps the path that was read, not the one in the file.
  EXPECT_EQ(connection.MetaFile(), m_folder + u"/test.xml"_s);
  EXPECT_TRUE(CacheMatchesProgram(tree));
}

TEST_F(ExplorerFileTest, DefinitionPathsNeverLeaveTheProgramFolder)
{
  // A document with the definition's leaf name exists outside the program
  // folder, and so do files the paths below name.
  const QString outside = testenv::scratchDir();
  Write(outside + u"/other.xml"_s, Definition);
  // Each of these fails: an absolute path outside, ../ paths, backslash-separated paths, and a
  // relative path from the program folder to the outside file. The definition stays empty and an
  // error is given.
  for (const QString &path :
       {outside + u"/other.xml"_s, u"../../etc/passwd"_s, u"/etc/passwd"_s, u"..\\..\\other.xml"_s,
        QDir(m_folder).relativeFilePath(outside + u"/other.xml"_s)}) {
    TcMetaData definition;
    TcData tree;
    QString error;
    EXPECT_FALSE(LoadInstanceXML(Document(path), definition, tree, &error)) << path.toStdString();
    EXPECT_TRUE(definition.GetIsEmpty()) << path.toStdString();
    EXPECT_FALSE(error.isEmpty()) << path.toStdString();
    EXPECT_EQ(tree.GetCount(), 0);
  }
}

TEST_F(ExplorerFileTest, DocumentsThatDoNotOpen)
{
  const QString good = Document(u"test.xml"_s);
  // Dropping the last four characters cuts into the closing tag, so the text is not well-formed.
  const QString truncated = good.left(good.size() - 4);
  const QString syntax = u"Line "_s;
  const QString missing = u"The definition document 'other.xml' is not among those beside the program."_s;
  struct Case
  {
    const char *name;
    QString text;
    QString message; // its start; empty: fails silently
  };
  // A node after the document element or a syntax error is met only after
  // the reading began; a syntax error is reported before anything else.
  const Case cases[] = {
      {"comment before the root", u"<!-- saved -->"_s + good, {}},
      {"processing instruction before the root", u"<?xml version=\"1.0\"?>"_s + good, {}},
      {"document type", u"<!DOCTYPE DEFINITION [<!ENTITY e \"x\">]>"_s + good, {}},
      {"no XML attribute", QString(good).replace(u" XML=\"test.xml\""_s, QString()), {}},
      {"empty XML attribute", QString(good).replace(u" XML=\"test.xml\""_s, u" XML=\"\""_s), {}},
      {"comment after the root", good + u"<!-- saved -->"_s, {}},
      {"processing instruction after the root", good + u"<?saved?>"_s, {}},
      {"not well-formed", truncated, syntax},
      {"not well-formed after a comment", u"<!-- saved -->"_s + truncated, syntax},
      {"not well-formed, unknown definition", QString(truncated).replace(u"test.xml"_s, u"other.xml"_s),
       syntax},
      {"unknown definition", QString(good).replace(u"test.xml"_s, u"other.xml"_s), missing},
  };
  // Each case runs twice: once with an empty definition and once with the definition already
  // loaded.
  for (const bool loaded : {false, true}) {
    for (const Case &test : cases) {
      // An open workspace reads the file with its own definition.
      if (loaded && test.message == missing)
        continue;
      const std::string name = std::string(test.name) + (loaded ? ", definition loaded" : "");
      TcConnection connection;
      connection.SetMetaFile(u"/workspace/own.xml"_s);
      TcMetaData definition;
      if (loaded)
        definition.SetXML(Definition);
      definition.SetConnection(&connection);
      const int definitionNodes = definition.GetCount();
      const QString messages = definition.GetMessagesText(0);
      TcData tree;
      // "stale" shows that the loader overwrites the error, even with an empty string when it
      // fails silently.
      QString error = u"stale"_s;
      EXPECT_FALSE(LoadInstanceXML(test.text, definition, tree, &error)) << name;
      if (test.message.isEmpty())
        EXPECT_EQ(error, QString()) << name;
      else
        EXPECT_TRUE(error.startsWith(test.message)) << name << ": " << error.toStdString();
      // Whatever was read is gone again.
      EXPECT_EQ(definition.GetCount(), definitionNodes) << name;
      EXPECT_EQ(connection.MetaFile(), u"/workspace/own.xml"_s) << name;
      EXPECT_EQ(tree.GetCount(), 0) << name;
      EXPECT_EQ(tree.MetaData(), nullptr) << name;
      EXPECT_TRUE(tree.ExtraAttributes().isEmpty()) << name;
      EXPECT_EQ(definition.GetMessagesText(0), messages) << name;
    }
  }
  TcMetaData definition;
  TcData tree;
  // A null error pointer is accepted when loading succeeds.
  EXPECT_TRUE(LoadInstanceXML(good, definition, tree, nullptr));
}

TEST_F(ExplorerFileTest, AnOpenWorkspaceKeepsItsDefinition)
{
  TcConnection connection;
  connection.SetMetaFile(u"/workspace/own.xml"_s);
  TcMetaData definition;
  definition.SetXML(Definition);
  definition.SetConnection(&connection);
  TcData tree;
  // The document names /elsewhere/test.xml, but an already loaded definition is used and the
  // connection's meta file is not changed.
  ASSERT_TRUE(LoadInstanceXML(Document(u"/elsewhere/test.xml"_s), definition, tree, nullptr));
  EXPECT_EQ(connection.MetaFile(), u"/workspace/own.xml"_s);
  EXPECT_EQ(tree.GetCount(), 2);
}

TEST(SchemaExplorer, CacheMatchesProgramIgnoringCase)
{
  TcData tree;
  // A tree with no extra attributes never matches.
  EXPECT_FALSE(CacheMatchesProgram(tree));
  const QString version = ProgramVersionText();
  // Only the engine attribute counts; DATE is ignored, and the version value is compared without
  // regard to case.
  tree.ExtraAttributes() = {u"DATE=x"_s, u"engine="_s + version};
  EXPECT_TRUE(CacheMatchesProgram(tree));
  tree.ExtraAttributes() = {u"engine="_s + version.toUpper() + u""_s};
  EXPECT_TRUE(CacheMatchesProgram(tree));
  // A "v" before the version, or a different version, does not match.
  tree.ExtraAttributes() = {u"ENGINE=v"_s + version};
  EXPECT_FALSE(CacheMatchesProgram(tree));
  tree.ExtraAttributes() = {u"engine=0.0.0.0"_s};
  EXPECT_FALSE(CacheMatchesProgram(tree));
}

TEST(SchemaExplorer, StoreGraphPositionsTakesBothCoordinatesOrNone)
{
  Tree tree;
  TcData *a = tree.AddTable(u"a"_s);
  TcData *b = tree.AddTable(u"b"_s);
  TcData *c = tree.AddTable(u"c"_s);
  c->SetX(5);
  c->SetY(6);
  // Properties are keyed by name and instance tag. b's Y is not a number and c's X is empty, so
  // each loses both coordinates and c's earlier 5 and 6 become -1.
  QHash<std::pair<QString, qint32>, QString> properties{
      {{u"X"_s, a->GetTag()}, u"10"_s}, {{u"Y"_s, a->GetTag()}, u"20"_s}, {{u"X"_s, b->GetTag()}, u"7"_s},
      {{u"Y"_s, b->GetTag()}, u"x"_s},  {{u"X"_s, c->GetTag()}, u""_s},   {{u"Y"_s, c->GetTag()}, u"3"_s}};
  StoreGraphPositions(tree.Root, [&](const QString &name, qint32 code) {
    return properties.value({name, code});
  });
  EXPECT_EQ(std::make_pair(a->X(), a->Y()), std::make_pair(10, 20));
  EXPECT_EQ(std::make_pair(b->X(), b->Y()), std::make_pair(-1, -1));
  EXPECT_EQ(std::make_pair(c->X(), c->Y()), std::make_pair(-1, -1));
}

TEST(SchemaExplorer, ConnectionOriginDropsPasswords)
{
  // A connection string without a password comes back unchanged.
  EXPECT_EQ(ConnectionOrigin(u"Driver=SQLite3;Database=/tmp/a.db;"_s),
            u"Driver=SQLite3;Database=/tmp/a.db;"_s);
  // Password keys in any letter case are removed, including a braced value that itself holds a
  // semicolon, while Server and Uid stay.
  const QString origin = ConnectionOrigin(
      u"Driver={PostgreSQL Unicode};Server=h;PWD=s1;password=s2;PassWord={s;3};Uid=u;pwd=s4"_s);
  EXPECT_FALSE(origin.contains(u"s1"_s));
  EXPECT_FALSE(origin.contains(u"s2"_s));
  EXPECT_FALSE(origin.contains(u"s;3"_s));
  EXPECT_FALSE(origin.contains(u"s4"_s));
  EXPECT_TRUE(origin.contains(u"Server=h;"_s));
  EXPECT_TRUE(origin.contains(u"Uid=u;"_s));
}
