/*
 * Tests for the Schema Explorer's alert and error pages. AlertTree builds a small instance tree
 * against PageDefinition and computes its alerts. AlertPageFixture wraps a shown TcAlertPage with
 * four coloured images, a "Wrap Text" preference and a counter of state changes, and drives it
 * through real mouse clicks on rows and headers. The tests cover one-shot and stepped filling,
 * sorting, selection and detail, alerts freed under the page, agreement with the alert report on
 * the sample database, and the error page's message list and statement view.
 */
#include "windows/explorer/SchemaExplorerPages.h"

#include "engine/definitions/MetaData.h"
#include "engine/instances/Data.h"
#include "engine/instances/ProcessAlert.h"
#include "engine/instances/ReverseEngineer.h"
#include "engine/instances/SchemaExplorer.h"
#include "engine/running/Connection.h"
#include "foundation/PreferenceLib.h"
#include "foundation/TextRoutines.h"
#include "support/TestEnv.h"

#include <Qsci/qsciscintilla.h>

#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Tables with columns. NO_COMMENT explains itself and offers its mend, so its
// detail is rich text; HIDDEN has no DISPLAY, so its alerts have no display
// object.
const QString PageDefinition = uR"(<DEFINITION RDBMS="Test">
  <OBJECT NAME="TABLE">
    <DISPLAY TYPE="GRAPH">[NAME]</DISPLAY>
    <FIELD NAME="NAME"/>
    <FIELD NAME="COMMENT"/>
    <FIELD NAME="OWNER"/>
    <RULE NAME="NO_COMMENT" TYPE="Warning">[[COMMENT] = '' ? 'Table ' [NAME] ' has no comment' : '']<INFO>'Readers of ' [NAME] ' want a comment {\braces}.'</INFO><SQL>'COMMENT ON TABLE ' [NAME] ' IS ''x'''</SQL></RULE>
    <RULE NAME="BAD_OWNER" TYPE="Error">[[OWNER] = 'bad' ? 'bad owner' : '']<SQL>'ALTER TABLE ' [NAME] ' OWNER TO good'</SQL></RULE>
    <OBJECT NAME="COLUMN">
      <DISPLAY>[TABLE.NAME] '.' [NAME]</DISPLAY>
      <FIELD NAME="NAME"/>
      <FIELD NAME="TYPE"/>
      <RULE NAME="NO_TYPE" TYPE="Information">[[TYPE] = '' ? 'Column ' [NAME] ' has no type' : '']</RULE>
    </OBJECT>
  </OBJECT>
  <OBJECT NAME="HIDDEN">
    <FIELD NAME="NAME"/>
    <RULE NAME="ALWAYS" TYPE="Error">'hidden alert'</RULE>
  </OBJECT>
</DEFINITION>)"_s;

// Three tables and one HIDDEN instance: alpha has no comment, Beta has no comment and owner 'bad',
// gamma has a comment and a column c1 without a type. That makes four listed alerts plus the
// hidden one.
struct AlertTree
{
  // Declared before Root, so it is built first and destroyed after the tree whose nodes point into
  // it.
  TcMetaData Meta;
  TcData Root;
  TcData *Alpha = nullptr;
  TcData *Beta = nullptr;
  TcData *Gamma = nullptr;
  TcData *GammaColumn = nullptr;

  AlertTree()
  {
    // The definition must be parsed before any FindByPath call below can resolve a path.
    Meta.SetXML(PageDefinition);
    Root.SetMetaData(&Meta);
    Alpha = Table(u"alpha"_s, {}, {});
    Beta = Table(u"Beta"_s, {}, u"bad"_s);
    Gamma = Table(u"gamma"_s, u"kept"_s, {});
    GammaColumn = Add(Gamma, u"TABLE.COLUMN"_s);
    Add(GammaColumn, u"TABLE.COLUMN.NAME"_s, u"c1"_s);
    TcData *hidden = Add(&Root, u"HIDDEN"_s);
    Add(hidden, u"HIDDEN.NAME"_s, u"h"_s);
    // Runs last, once every field node exists, because the rules read COMMENT, OWNER and TYPE.
    ComputeAlerts(&Root);
  }

  // Gives the new node the definition object at a dotted path from the root, such as
  // "TABLE.COLUMN.NAME". An empty value leaves the node's value unset.
  TcData *Add(TcData *parent, const QString &path, const QString &value = {})
  {
    auto *node = new TcData(parent);
    parent->Add(node);
    node->SetMetaData(Meta.FindByPath(path));
    if (!value.isEmpty())
      node->SetValue(value);
    return node;
  }

  // An empty comment or owner adds no field node at all, so that field reads as missing to the
  // rules.
  TcData *Table(const QString &name, const QString &comment, const QString &owner)
  {
    TcData *table = Add(&Root, u"TABLE"_s);
    Add(table, u"TABLE.NAME"_s, name);
    if (!comment.isEmpty())
      Add(table, u"TABLE.COMMENT"_s, comment);
    if (!owner.isEmpty())
      Add(table, u"TABLE.OWNER"_s, owner);
    return table;
  }
};

// Solid 16x16 pixmaps at indexes 0 to 3. Tests tell which one an item uses by comparing the centre
// pixel.
QList<QPixmap> FourImages()
{
  QList<QPixmap> images;
  for (QColor color : {Qt::gray, Qt::blue, Qt::yellow, Qt::red}) {
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    images.append(pixmap);
  }
  return images;
}

// The alert page as the window holds it.
struct AlertPageFixture
{
  // Members are destroyed in reverse order, so Page goes before the tree, images and preferences
  // it refers to.
  AlertTree Tree;
  TcPreferenceList Preferences;
  QList<QPixmap> Images = FourImages();
  TcAlertPage Page;
  int StateChanges = 0;

  AlertPageFixture()
  {
    // Exactly "TRUE", so the detail wraps to the widget's width until a test changes it.
    Preferences.SetPrefValue(u"Wrap Text"_s, u"TRUE"_s);
    Page.SetImageList(&Images);
    Page.SetPreferences(&Preferences);
    Page.OnStateChange = [this] { ++StateChanges; };
    // Shown and sized so that item and header rectangles have real geometry for the simulated
    // clicks.
    Page.resize(600, 400);
    Page.show();
  }

  // Each row as its column 1 text, then '|', then its column 2 message, in the list's current
  // order.
  QStringList Rows() const
  {
    QStringList rows;
    for (int i = 0; i < Page.List()->topLevelItemCount(); ++i) {
      const QTreeWidgetItem *item = Page.List()->topLevelItem(i);
      rows << item->text(1) + u'|' + item->text(2);
    }
    return rows;
  }

  // Rows are found by message, which is unique in this tree; null when no row has it.
  QTreeWidgetItem *Row(const QString &message) const
  {
    for (int i = 0; i < Page.List()->topLevelItemCount(); ++i)
      if (Page.List()->topLevelItem(i)->text(2) == message)
        return Page.List()->topLevelItem(i);
    return nullptr;
  }

  // A click at the item's centre goes through the view's own mouse handling, as a user's would,
  // rather than setting the current item directly.
  void Click(QTreeWidgetItem *item)
  {
    const QRect rect = Page.List()->visualItemRect(item);
    QTest::mouseClick(Page.List()->viewport(), Qt::LeftButton, {}, rect.center());
  }

  // Clicks the middle of the section, which is what toggles the page's sort.
  void ClickHeader(int column)
  {
    QHeaderView *header = Page.List()->header();
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
  }

  // An empty string stands for no selection.
  QString SelectedMessage() const
  {
    const TcRuleResult *alert = Page.SelectedAlert();
    return alert ? alert->GetValue() : QString();
  }
};

} // namespace

TEST(ExplorerAlertPage, FillListsTheAlertsWithADisplayObjectInTreeOrderAndRaisesIcons)
{
  AlertPageFixture f;
  EXPECT_EQ(f.Page.Fill(&f.Tree.Root), 4);
  EXPECT_EQ(f.Rows(), (QStringList{u"alpha|Table alpha has no comment"_s, u"Beta|Table Beta has no comment"_s,
                                   u"Beta|bad owner"_s, u"gamma.c1|Column c1 has no type"_s}));
  // The HIDDEN instance's alert has no display object: not listed.
  for (TcRuleResult *alert : f.Page.AlertsInListOrder())
    EXPECT_NE(alert->GetValue(), u"hidden alert"_s);

  // Image = level - 1 on the frame's list.
  const QList<int> images{2, 2, 3, 1};
  // Beta's BAD_OWNER error takes index 3, the red pixmap. The two warnings take index 2, yellow,
  // and the column's information takes index 1, blue.
  for (int i = 0; i < images.size(); ++i)
    EXPECT_EQ(f.Page.List()->topLevelItem(i)->icon(0).pixmap(16, 16).toImage().pixel(8, 8),
              f.Images.at(images.at(i)).toImage().pixel(8, 8))
        << i;
  // Each display object shows the highest level of its alerts.
  EXPECT_EQ(f.Tree.Alpha->Icon(), ealWarning);
  EXPECT_EQ(f.Tree.Beta->Icon(), ealError);
  EXPECT_EQ(f.Tree.GammaColumn->Icon(), ealInformation);
  // Gamma has no alert of its own. Its column's information raises GammaColumn only and does not
  // pass up to the table.
  EXPECT_EQ(f.Tree.Gamma->Icon(), -1);

  // A refill replaces the items; Clear leaves none and forgets the alerts.
  EXPECT_EQ(f.Page.Fill(&f.Tree.Root), 4);
  // A row is selected first so that Clear can be seen emptying a detail that was filled.
  f.Click(f.Row(u"bad owner"_s));
  EXPECT_FALSE(f.Page.DetailIsEmpty());
  f.Page.Clear();
  EXPECT_EQ(f.Page.AlertCount(), 0);
  EXPECT_TRUE(f.Page.DetailIsEmpty());
  EXPECT_EQ(f.Page.SelectedAlert(), nullptr);
  EXPECT_TRUE(f.Page.AlertsInListOrder().isEmpty());
  // After Clear no alert is known, so selecting an object selects nothing.
  f.Page.SelectAlert(f.Tree.Alpha);
  EXPECT_TRUE(f.Page.List()->selectedItems().isEmpty());
}

// A large schema's list fills in steps from the event loop: one instance a
// step here. What it ends with is what one Fill lists; a header clicked
// meanwhile orders the whole list; Clear ends it without its notice.
TEST(ExplorerAlertPage, AListFilledInStepsEndsAsOneFillAndAClearEndsItSilently)
{
  AlertPageFixture f;
  ASSERT_EQ(f.Page.Fill(&f.Tree.Root), 4);
  const QStringList whole = f.Rows();
  f.Page.Clear();
  // The icons are reset so that only the stepped fill can raise them again.
  for (TcData *object : {f.Tree.Alpha, f.Tree.Beta, f.Tree.GammaColumn})
    object->SetIcon(-1);
  f.Page.SetFillStep(0, 1);
  QList<int> notices;
  const auto start = [&] { f.Page.StartFill(&f.Tree.Root, [&](int count) { notices << count; }); };
  // Waits at most 5000 ms for the stepped fill to finish.
  const auto waitFilled = [&] { return QTest::qWaitFor([&] { return !f.Page.Filling(); }, 5000); };

  start();
  EXPECT_TRUE(f.Page.Filling());
  EXPECT_TRUE(notices.isEmpty());
  // Fewer than four right after starting shows the rest is still to come from the event loop.
  EXPECT_LT(f.Page.AlertCount(), 4);
  ASSERT_TRUE(waitFilled());
  EXPECT_EQ(notices, QList<int>{4});
  EXPECT_EQ(f.Rows(), whole);
  EXPECT_EQ(f.Tree.Alpha->Icon(), ealWarning);
  EXPECT_EQ(f.Tree.Beta->Icon(), ealError);
  EXPECT_EQ(f.Tree.GammaColumn->Icon(), ealInformation);
  f.Click(f.Row(u"bad owner"_s));
  EXPECT_EQ(f.SelectedMessage(), u"bad owner"_s);

  // Sorted by message, ascending: the items listed after the click too.
  start();
  // The header is clicked while the fill is still under way. Items added after the click must
  // still land in sorted order.
  f.ClickHeader(2);
  EXPECT_TRUE(f.Page.Filling());
  ASSERT_TRUE(waitFilled());
  EXPECT_EQ(notices.size(), 2);
  EXPECT_EQ(f.Rows(),
            (QStringList{u"Beta|bad owner"_s, u"gamma.c1|Column c1 has no type"_s,
                         u"alpha|Table alpha has no comment"_s, u"Beta|Table Beta has no comment"_s}));

  start();
  // Cleared straight after starting. The wait that follows gives any queued step the chance to run
  // and notify.
  f.Page.Clear();
  QTest::qWait(50);
  EXPECT_EQ(notices.size(), 2);
  EXPECT_FALSE(f.Page.Filling());
  EXPECT_EQ(f.Page.AlertCount(), 0);

  // The page going away with a fill under way gives no notice either.
  {
    // A scoped page destroyed while it is filling. The wait after the block checks that no step
    // runs on it afterwards.
    TcAlertPage page;
    page.SetFillStep(0, 1);
    page.StartFill(&f.Tree.Root, [&](int count) { notices << count; });
    EXPECT_TRUE(page.Filling());
  }
  QTest::qWait(50);
  EXPECT_EQ(notices.size(), 2);
}

// Only indexes 0 to 2 exist, so the error's index 3 has no image, while the warning's index 2
// still has one.
TEST(ExplorerAlertPage, FrameImageListWithoutAnErrorImageLeavesErrorsWithoutIcon)
{
  AlertPageFixture f;
  const QList<QPixmap> three = f.Images.mid(0, 3);
  f.Page.SetImageList(&three);
  ASSERT_EQ(f.Page.Fill(&f.Tree.Root), 4);
  EXPECT_TRUE(f.Row(u"bad owner"_s)->icon(0).isNull());
  EXPECT_FALSE(f.Row(u"Table Beta has no comment"_s)->icon(0).isNull());
}

// Each column keeps its own direction. Column 0 goes ascending, descending, then ascending again
// on its third click. Its last row list shows the sort is stable: alpha and Beta's comment tie on
// level, so they keep the order the column 2 descending sort left (Beta's first).
TEST(ExplorerAlertPage, HeaderClicksSortByLevelOrByTextIgnoringAsciiCaseEachColumnWithItsOwnDirection)
{
  AlertPageFixture f;
  ASSERT_EQ(f.Page.Fill(&f.Tree.Root), 4);
  const QString alpha = u"alpha|Table alpha has no comment"_s;
  const QString betaComment = u"Beta|Table Beta has no comment"_s;
  const QString betaOwner = u"Beta|bad owner"_s;
  const QString column = u"gamma.c1|Column c1 has no type"_s;
  // Clicks in order; equal keys keep the order the list had.
  const struct
  {
    int Column;
    bool Descending;
    QStringList Rows;
  } clicks[] = {
      {0, false, {column, alpha, betaComment, betaOwner}},
      {0, true, {betaOwner, alpha, betaComment, column}},
      // "alpha" < "Beta" only when case is ignored.
      {1, false, {alpha, betaOwner, betaComment, column}},
      // "bad" < "Column" < "Table" only when case is ignored.
      {2, false, {betaOwner, column, alpha, betaComment}},
      {1, true, {column, betaOwner, betaComment, alpha}},
      {2, true, {betaComment, alpha, column, betaOwner}},
      {0, false, {column, betaComment, alpha, betaOwner}},
  };
  // "bad owner" is selected once, before any click, so each sort can check that the selection and
  // detail survive it.
  f.Click(f.Row(u"bad owner"_s));
  for (const auto &click : clicks) {
    f.ClickHeader(click.Column);
    EXPECT_EQ(f.Page.SortColumn(), click.Column);
    EXPECT_EQ(f.Page.SortDescending(), click.Descending) << click.Column;
    EXPECT_EQ(f.Rows(), click.Rows) << click.Column << " " << click.Descending;
    // Sorting keeps the selection and its detail.
    EXPECT_EQ(f.SelectedMessage(), u"bad owner"_s);
    EXPECT_TRUE(f.Page.DetailText().contains(u"ALTER TABLE Beta OWNER TO good"_s));
  }
  // The list order is what Execute All walks.
  QStringList messages;
  // After the final click the list is ascending by level.
  for (TcRuleResult *alert : f.Page.AlertsInListOrder())
    messages << alert->GetValue();
  EXPECT_EQ(messages, (QStringList{u"Column c1 has no type"_s, u"Table Beta has no comment"_s,
                                   u"Table alpha has no comment"_s, u"bad owner"_s}));
}

TEST(ExplorerAlertPage, SelectingAnAlertSelectsItsObjectAndShowsItsRichDetail)
{
  AlertPageFixture f;
  ASSERT_EQ(f.Page.Fill(&f.Tree.Root), 4);
  QList<TcData *> selectedObjects;
  // Set after Fill, so only the clicks below are recorded.
  f.Page.OnSelectObject = [&](TcData *object) { selectedObjects << object; };

  f.Click(f.Row(u"Table alpha has no comment"_s));
  EXPECT_EQ(selectedObjects, QList<TcData *>{f.Tree.Alpha});
  // INFO in the header font, then the SQL; RTF control characters in the
  // text are text.
  const QString detail = f.Page.DetailText();
  // The braces and backslash from INFO come through as plain text, not as RTF control characters.
  EXPECT_TRUE(detail.contains(u"Readers of alpha want a comment {\\braces}."_s)) << detail.toStdString();
  EXPECT_TRUE(detail.contains(u"COMMENT ON TABLE alpha IS 'x'"_s)) << detail.toStdString();
  EXPECT_LT(detail.indexOf(u"Readers"_s), detail.indexOf(u"COMMENT ON"_s));
  EXPECT_EQ(f.Page.Details()->lineWrapMode(), QTextEdit::WidgetWidth);
  EXPECT_GT(f.StateChanges, 0);

  // "Wrap Text" is read at each load and must be exactly "TRUE".
  f.Preferences.SetPrefValue(u"Wrap Text"_s, u"true"_s);
  f.Click(f.Row(u"bad owner"_s));
  EXPECT_EQ(selectedObjects.last(), f.Tree.Beta);
  EXPECT_EQ(f.Page.DetailText().trimmed(), u"ALTER TABLE Beta OWNER TO good"_s);
  EXPECT_EQ(f.Page.Details()->lineWrapMode(), QTextEdit::NoWrap);

  // An alert with neither INFO nor SQL has an empty detail.
  f.Click(f.Row(u"Column c1 has no type"_s));
  EXPECT_EQ(selectedObjects.last(), f.Tree.GammaColumn);
  EXPECT_TRUE(f.Page.DetailIsEmpty());

  // No selection: the detail is emptied.
  f.Click(f.Row(u"bad owner"_s));
  // Clearing the selection by hand must empty the detail too.
  f.Page.List()->clearSelection();
  EXPECT_TRUE(f.Page.DetailIsEmpty());
}

TEST(ExplorerAlertPage, SelectAlertPicksTheFirstAlertOfTheObjectInListOrder)
{
  AlertPageFixture f;
  ASSERT_EQ(f.Page.Fill(&f.Tree.Root), 4);
  // In tree order Beta's NO_COMMENT warning comes before its BAD_OWNER error.
  f.Page.SelectAlert(f.Tree.Beta);
  EXPECT_EQ(f.SelectedMessage(), u"Table Beta has no comment"_s);
  EXPECT_TRUE(f.Page.DetailText().contains(u"Readers of Beta"_s));

  // The first in the list's current order.
  f.ClickHeader(0);
  // The second click makes column 0 descending, so Beta's error now precedes its warning.
  f.ClickHeader(0);
  f.Page.SelectAlert(f.Tree.Beta);
  EXPECT_EQ(f.SelectedMessage(), u"bad owner"_s);

  // An object without alerts, a category and a non-display field change
  // nothing.
  for (TcObject *object : QList<TcObject *>{f.Tree.Gamma, f.Tree.Meta.FindByPath(u"TABLE"_s),
                                            static_cast<TcObject *>(f.Tree.Alpha->GetItem(0)), nullptr}) {
    f.Page.SelectAlert(object);
    EXPECT_EQ(f.SelectedMessage(), u"bad owner"_s);
  }
}

// The window answers an alert's object by selecting its tree node; when that
// node changes, the Alerts page re-selects the object's first alert.
TEST(ExplorerAlertPage, SecondAlertOfAnotherObjectFirstSelectsThatObjectThenShowsOnTheSecondClick)
{
  // Mimics the window: the tree selection changes only when the object differs, and each change
  // re-selects that object's first alert.
  AlertPageFixture f;
  ASSERT_EQ(f.Page.Fill(&f.Tree.Root), 4);
  TcObject *treeSelection = f.Tree.Alpha;
  int treeChanges = 0;
  f.Page.OnSelectObject = [&](TcData *object) {
    if (treeSelection == object)
      return;
    treeSelection = object;
    ++treeChanges;
    f.Page.SelectAlert(object);
  };

  // This click moves the tree to Beta, so the callback re-selects Beta's first alert, its comment
  // warning, in place of the clicked row.
  f.Click(f.Row(u"bad owner"_s));
  EXPECT_EQ(treeSelection, f.Tree.Beta);
  EXPECT_EQ(treeChanges, 1);
  EXPECT_EQ(f.SelectedMessage(), u"Table Beta has no comment"_s);
  EXPECT_TRUE(f.Page.DetailText().contains(u"COMMENT ON TABLE Beta"_s));
  EXPECT_FALSE(f.Page.DetailText().contains(u"OWNER TO"_s));

  // Beta is already the tree selection, so the callback returns early and the clicked alert stays
  // selected.
  f.Click(f.Row(u"bad owner"_s));
  EXPECT_EQ(treeChanges, 1);
  EXPECT_EQ(f.SelectedMessage(), u"bad owner"_s);
  EXPECT_EQ(f.Page.DetailText().trimmed(), u"ALTER TABLE Beta OWNER TO good"_s);
}

// Run under AddressSanitizer: a freed alert is never read.
TEST(ExplorerAlertPage, ItemsOfFreedAlertsAreInertUntilDropped)
{
  AlertPageFixture f;
  ASSERT_EQ(f.Page.Fill(&f.Tree.Root), 4);
  f.Click(f.Row(u"bad owner"_s));
  QList<TcData *> selectedObjects;
  f.Page.OnSelectObject = [&](TcData *object) { selectedObjects << object; };

  // A recomputation frees every alert and makes new ones, possibly at the
  // same addresses.
  f.Tree.Root.ClearAlerts();
  ComputeAlerts(&f.Tree.Root);
  // The page must see that its alerts are gone without reading them.
  EXPECT_EQ(f.Page.SelectedAlert(), nullptr);
  EXPECT_TRUE(f.Page.AlertsInListOrder().isEmpty());
  // A stale row's click reports no object and shows no detail.
  f.Click(f.Row(u"Table alpha has no comment"_s));
  EXPECT_TRUE(selectedObjects.isEmpty());
  EXPECT_TRUE(f.Page.DetailIsEmpty());
  // Selecting and sorting over stale rows must not touch the freed alerts.
  f.Page.SelectAlert(f.Tree.Beta);
  f.ClickHeader(2);

  // Returns how many stale rows were dropped, here all four.
  EXPECT_EQ(f.Page.DropFreedAlerts(), 4);
  EXPECT_EQ(f.Page.AlertCount(), 0);

  // Dropping one object frees its alerts only.
  ASSERT_EQ(f.Page.Fill(&f.Tree.Root), 4);
  f.Click(f.Row(u"bad owner"_s));
  // Removing Beta frees its two alerts, including the selected "bad owner". Its row goes, and with
  // it the selection and the detail.
  f.Tree.Root.Remove(f.Tree.Beta);
  f.Tree.Beta = nullptr;
  EXPECT_EQ(f.Page.DropFreedAlerts(), 2);
  EXPECT_EQ(f.Rows(),
            (QStringList{u"alpha|Table alpha has no comment"_s, u"gamma.c1|Column c1 has no type"_s}));
  EXPECT_TRUE(f.Page.List()->selectedItems().isEmpty());
  EXPECT_TRUE(f.Page.DetailIsEmpty());
}

TEST(ExplorerAlertPage, ListsTheSampleDatabaseAlertsAsTheReportDoes)
{
  // Builds the sample SQLite database in the scratch folder and returns its path.
  const QString database = testenv::makeSampleDatabase(testenv::scratchDir() + u"/sample.db"_s);

  TcConnection connection;
  connection.SetConnectionString(u"Driver=SQLite3;Database=%1;NoCreat=1;"_s.arg(database));
  connection.Connect();
  TcMetaData definition;
  // The SQLite definition document is read from the program's folder.
  definition.LoadFromFile(ProgramFolder() + u"sqlite.xml"_s);
  definition.SetConnection(&connection);
  TcData tree;
  tree.SetMetaData(&definition);
  // Fills the tree from the live connection before alerts are computed on it.
  ReverseEngineer(&definition, &tree);
  ComputeAlerts(&tree);

  TcAlertPage page;
  const int count = page.Fill(&tree);
  // The report has one CRLF-terminated line per alert, with tab-separated level, display text and
  // message.
  const QStringList report = GetAlertReport(&tree).split(u"\r\n"_s, Qt::SkipEmptyParts);
  ASSERT_GT(count, 0);
  ASSERT_EQ(count, report.size());
  for (int i = 0; i < count; ++i) {
    const QTreeWidgetItem *item = page.List()->topLevelItem(i);
    // Row i must match report line i. Every expected line starts with "Warning", so all of this
    // database's alerts are warnings.
    EXPECT_EQ(report.at(i), u"Warning\t"_s + item->text(1) + u'\t' + item->text(2)) << i;
  }
}

TEST(ExplorerErrorPage, ListsTheDefinitionMessagesAndShowsTheSelectedContext)
{
  TcMetaData definition;
  definition.SetXML(PageDefinition);
  TcMetaData *column = definition.FindByPath(u"TABLE.COLUMN"_s);
  // The context holds a backslash escape, not a newline. Row 0 expects it shown as CRLF.
  definition.AddMessage(emlFatalError, u"Cannot read"_s, u"SELECT 1\\nFROM dual"_s);
  // No context, so the statement view falls back to the message itself.
  column->AddMessage(emlSQLError, u"no such table: t"_s, {});
  // The expected text for row 2 shows the surrounding spaces dropped and the escaped tab shown as
  // two spaces.
  column->AddMessage(emlWarning, u"Odd \u00e9l\u00e8ve"_s, u"  x\\ty  "_s);

  const QList<QPixmap> images = FourImages();
  TcErrorPage page;
  page.SetImageList(&images);
  int stateChanges = 0;
  page.OnStateChange = [&] { ++stateChanges; };
  page.show();
  ASSERT_EQ(page.Fill(&definition), 3);
  QTreeWidget *list = page.List();
  // A message on the definition itself shows the definition's name; one on the column definition
  // shows "COLUMN".
  EXPECT_EQ(list->topLevelItem(0)->text(1), definition.Name());
  EXPECT_EQ(list->topLevelItem(0)->text(2), u"Cannot read"_s);
  EXPECT_EQ(list->topLevelItem(1)->text(1), u"COLUMN"_s);
  EXPECT_FALSE(list->topLevelItem(0)->icon(0).isNull());

  // The context when there is one, else the message, escapes expanded.
  const struct
  {
    int Row;
    QString Statement;
  } cases[] = {
      {0, u"SELECT 1\r\nFROM dual"_s},
      {1, u"no such table: t"_s},
      {2, u"x  y"_s},
  };
  for (const auto &c : cases) {
    list->setCurrentItem(list->topLevelItem(c.Row));
    EXPECT_EQ(page.Statement()->text(), c.Statement) << c.Row;
  }
  // Three, one per current-row change in the loop, so Fill itself counted none.
  EXPECT_EQ(stateChanges, 3);
  EXPECT_TRUE(page.Statement()->isReadOnly());

  // The rows keep their texts when the definition's messages go.
  definition.Messages()->FreeAll();
  list->setCurrentItem(list->topLevelItem(0));
  EXPECT_EQ(page.Statement()->text(), u"SELECT 1\r\nFROM dual"_s);

  // A closing window's editor is left alone.
  page.SetClosing(true);
  list->setCurrentItem(list->topLevelItem(1));
  EXPECT_EQ(page.Statement()->text(), u"SELECT 1\r\nFROM dual"_s);

  page.Clear();
  EXPECT_EQ(page.MessageCount(), 0);
  EXPECT_TRUE(page.Statement()->text().isEmpty());
  // A null definition lists nothing.
  EXPECT_EQ(page.Fill(nullptr), 0);
}
