// The editable grid and its in-place editors: cells and rows, the cell cursor
// and its keys, required columns, read-only modes, the check box, the value
// list's placement and the commit of edits into the row instances.
#include "ui/EditableGrid.h"
#include "engine/definitions/MetaData.h"
#include "engine/instances/Data.h"
#include "support/HeaderClick.h"
#include "ui/EditableGridEditors.h"
#include "ui/Prompt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The object definition every test loads: TABLE objects hold COLUMN objects with five fields.
// DATATYPE is read-only "modify" and FIXED read-only "TRUE", and the read-only column test depends
// on exactly these two attributes.
const QString Definition = uR"(<DEFINITION RDBMS="Test">
  <OBJECT NAME="TABLE">
    <FIELD NAME="NAME"/>
    <OBJECT NAME="COLUMN">
      <FIELD NAME="NAME"/>
      <FIELD NAME="SIZE"/>
      <FIELD NAME="NOTNULL"/>
      <FIELD NAME="DATATYPE" readonly="modify"/>
      <FIELD NAME="FIXED" readonly="TRUE"/>
    </OBJECT>
  </OBJECT>
</DEFINITION>)"_s;

// The header's notifications reach the grid through this.
class TestGrid final : public TGrid
{
public:
  // Makes the protected DoEndColumnResize callable, so a test can end a resize with a chosen width
  // without dragging the header divider.
  void EndColumnResize(int column, int width) { DoEndColumnResize(column, width); }
};

// Each test gets a fresh 640x300 grid backed by a table instance whose rows are COLUMN instances.
// It counts change notices in changes and collects displayed messages in messages. prompts is
// declared first, so it is constructed before the grid and destroyed after it.
class EditableGridTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    definition.SetXML(Definition);
    // The table takes TABLE as its definition and each row takes COLUMN; AddRow finds the row's
    // fields under columnDefinition.
    table.SetMetaData(definition.FindByKindAndName(KindSet({ekObject}), u"TABLE"_s));
    columnDefinition = definition.FindByKindAndName(KindSet({ekObject}), u"COLUMN"_s);
    // Two images exist so that the state image indexes 0 and 1 that AddColumn sets refer to real
    // entries.
    images = {QPixmap(10, 10), QPixmap(10, 10)};
    grid.SetImages(&images);
    grid.resize(640, 300);
    // Tests that only move the cursor or sort expect this counter to stay at zero.
    grid.OnChangeValue = [this](TGrid *) { ++changes; };
    grid.OnDisplayMessage = [this](TGrid *, const QString &text) { messages.append(text); };
  }

  // A column described as the object editor describes one.
  TGridColumn *AddColumn(const QString &name, TeGridDataType kind, bool required = false)
  {
    // GetColumn on an index past the end makes the missing columns. The first call has count 0, so
    // GetColumn(0) makes column 0 and the count becomes 1.
    const int index = grid.GetColumnCount();
    TGridColumn *column = grid.GetColumn(index);
    column->SetName(name);
    column->Kind = kind;
    column->Required = required;
    // The column's MetaData is a FIELD node of its own; only its Name is used by AddRow to find
    // the matching field of the COLUMN definition.
    column->MetaData = FieldDefinition(name);
    column->SetStateImage(0, 0);
    column->SetStateImage(1, 1);
    // Lays out only the column just described, after its kind, name and images are set.
    grid.LayOutColumns(index);
    return column;
  }

  TcMetaData *FieldDefinition(const QString &name)
  {
    // The editor's own FIELD nodes: kept apart from the object definition.
    auto *field = new TcMetaData(&editorNodes);
    editorNodes.Add(field);
    field->SetKind(ekField);
    field->SetName(name);
    return field;
  }

  // A row for a column instance; state DB unless given.
  int AddRow(const QStringList &texts, TeDataState state = edsDB)
  {
    auto *row = new TcData(&table);
    table.Add(row);
    row->SetMetaData(columnDefinition);
    for (int i = 0; i < texts.size(); ++i)
      if (!texts.at(i).isEmpty()) {
        auto *field = new TcData(row);
        row->Add(field);
        // Depth 1 looks only among COLUMN's direct FIELD children, by the name of the grid
        // column's own field node.
        field->SetMetaData(columnDefinition->FindByKindAndNameDepth(KindSet({ekField}),
                                                                    grid.GetColumn(i)->MetaData->Name(), 1));
        field->SetValue(texts.at(i));
      }
    // Set after the fields are added. An edsAdded row is what the "previous" read-only mode and
    // the "modify" fields open for.
    row->SetState(state);
    const int index = grid.AddRow();
    // The grid cells get every text, empty ones included, even though the instance got fields only
    // for the non-empty ones.
    for (int i = 0; i < texts.size(); ++i)
      grid.SetCellText(index, i, texts.at(i));
    grid.SetRowObject(index, row);
    return index;
  }

  // Null when the row has no object or its object is not a TcData.
  TcData *RowData(int row) { return dynamic_cast<TcData *>(grid.GetRowObject(row)); }

  QString FieldValue(int row, const QString &name)
  {
    TcData *field = RowData(row)->FindItemByName(name);
    return field ? field->GetValue() : u"<none>"_s;
  }

  void Show()
  {
    grid.show();
    grid.activateWindow();
    // Clicks and keys are sent only after the window is active, so focus and editors behave as for
    // a user.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
  }

  void Click(int column, int row)
  {
    // Clicks the centre of the cell's rectangle in viewport coordinates, since the view's rows are
    // drawn there.
    const QRect rect = grid.visualRect(grid.model()->index(row, column));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, rect.center());
  }

  void ClickHeader(int column) { testenv::clickHeaderSection(grid.horizontalHeader(), column); }

  // Keys go where the focus is: the shown editor, else the grid.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
  {
    // The arrow and space handling tested below depends on which widget receives the key: the
    // in-place editor when one has focus, else the grid.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &grid;
    QTest::keyClick(target, key, modifiers);
  }

  TcPromptTestMode prompts;
  TcMetaData definition;
  TcObject editorNodes;
  TcData table;
  TcMetaData *columnDefinition = nullptr;
  QList<QPixmap> images;
  TestGrid grid;
  int changes = 0;
  QStringList messages;
};

// Kind names are matched ignoring case, and both an empty text and an unknown one ("text") give
// egdNone. For read-only modes only "previous" and "TRUE" differ from editable, so "yes" is
// egrEditable.
TEST(EditableGridNames, KindsAndReadOnlyModesFromDefinitionTexts)
{
  const struct
  {
    QString text;
    TeGridDataType kind;
  } kinds[] = {{u"String"_s, egdString}, {u"STRING"_s, egdString},   {u"longstring"_s, egdLongString},
               {u"number"_s, egdNumber}, {u"Boolean"_s, egdBoolean}, {u"dictionary"_s, egdDictionary},
               {u""_s, egdNone},         {u"text"_s, egdNone}};
  for (const auto &entry : kinds)
    EXPECT_EQ(GridDataTypeFromName(entry.text), entry.kind) << entry.text.toStdString();
  EXPECT_EQ(GridReadOnlyModeFromName(u"previous"_s), egrPrevious);
  EXPECT_EQ(GridReadOnlyModeFromName(u"TRUE"_s), egrReadOnly);
  EXPECT_EQ(GridReadOnlyModeFromName(u"FALSE"_s), egrEditable);
  EXPECT_EQ(GridReadOnlyModeFromName(u"yes"_s), egrEditable);
}

// On an empty grid GetColumn(2) makes columns 0 to 2, hence three columns of width 100 and kind
// string. SetBooleanValues takes the true text, a comma, then the false text.
TEST_F(EditableGridTest, NewGridAndColumnDefaults)
{
  EXPECT_EQ(grid.TrueText(), u"Yes"_s);
  EXPECT_EQ(grid.FalseText(), u"No"_s);
  EXPECT_EQ(grid.CurrentColumn(), -1);
  EXPECT_EQ(grid.CurrentRow(), -1);
  TGridColumn *column = grid.GetColumn(2);
  EXPECT_EQ(grid.GetColumnCount(), 3);
  EXPECT_EQ(column->Width(), 100);
  EXPECT_EQ(column->Kind, egdString);
  EXPECT_EQ(column->StateImage(0), -1);
  EXPECT_EQ(column->Grid, &grid);
  EXPECT_EQ(grid.GetColumn(-1), nullptr);
  grid.SetBooleanValues(u"TRUE,FALSE"_s);
  EXPECT_EQ(grid.BooleanText(true), u"TRUE"_s);
  EXPECT_EQ(grid.BooleanText(false), u"FALSE"_s);
}

// Reading cell (5, 0) with two rows grows the grid to six rows, while a negative row or column
// changes nothing. A row object set past the last row is not kept and adds no row.
TEST_F(EditableGridTest, CellsBeyondTheRowsAddRowsAndNegativeCellsDoNothing)
{
  AddColumn(u"NAME"_s, egdString);
  grid.AddRow();
  grid.AddRow();
  EXPECT_EQ(grid.GetCellText(5, 0), QString());
  EXPECT_EQ(grid.RowCount(), 6);
  grid.SetCellText(-1, 0, u"x"_s);
  grid.SetCellText(0, -1, u"x"_s);
  EXPECT_EQ(grid.RowCount(), 6);
  grid.SetCellText(1, 3, u"far"_s);
  EXPECT_EQ(grid.GetCellText(1, 3), u"far"_s);
  grid.SetRowObject(40, &table);
  EXPECT_EQ(grid.GetRowObject(40), nullptr);
  grid.SetCurrentLineColor(Qt::red);
  grid.Clear();
  EXPECT_EQ(grid.RowCount(), 0);
}

TEST_F(EditableGridTest, PositionTextNamesLineAndColumnFromOne)
{
  AddColumn(u"NAME"_s, egdString);
  AddColumn(u"SIZE"_s, egdNumber);
  for (int i = 0; i < 3; ++i)
    AddRow({u"c%1"_s.arg(i), u"1"_s});
  Show();
  Click(1, 2);
  EXPECT_EQ(grid.GetPositionText(), u" Line 3, Column 2"_s);
  EXPECT_EQ(messages.last(), u" Line 3, Column 2"_s);
}

// Trace for row 0: its "yes" shows the check box and toggles to "No" on the first click, then to
// "Yes" on the second. Clicking row 1 hides the box and writes "Yes" into the row's NOTNULL field,
// which becomes modified while the row itself stays DB. That is two change notices.
TEST_F(EditableGridTest, ClickingACheckBoxCellTogglesItAndTheInstanceTakesTheValue)
{
  AddColumn(u"NAME"_s, egdString);
  AddColumn(u"NOTNULL"_s, egdBoolean);
  AddRow({u"a"_s, u"yes"_s});
  AddRow({u"b"_s, u""_s});
  Show();
  Click(1, 0);
  EXPECT_EQ(grid.GetCellText(0, 1), u"No"_s);
  EXPECT_TRUE(grid.CheckBox()->isVisible());
  EXPECT_FALSE(grid.CheckBox()->State());
  Click(1, 0);
  EXPECT_EQ(grid.GetCellText(0, 1), u"Yes"_s);
  // Hidden in an editable row: the instance takes the value.
  Click(0, 1);
  EXPECT_EQ(FieldValue(0, u"NOTNULL"_s), u"Yes"_s);
  EXPECT_EQ(RowData(0)->GetState(), edsDB);
  EXPECT_EQ(RowData(0)->FindItemByName(u"NOTNULL"_s)->GetState(), edsModified);
  EXPECT_EQ(changes, 2); // "No" at the second click, "Yes" at the third

  // Space toggles the shown check box; the row takes it when the cursor moves on.
  Click(1, 1);
  EXPECT_EQ(grid.GetCellText(1, 1), u"Yes"_s);
  Key(Qt::Key_Space);
  EXPECT_FALSE(grid.CheckBox()->State());
  Key(Qt::Key_Up);
  EXPECT_EQ(grid.GetCellText(1, 1), u"No"_s);
  EXPECT_EQ(FieldValue(1, u"NOTNULL"_s), u"No"_s);
}

// Under egrPrevious only the added row (row 1) opens an editor or toggles. Row 0's check box stays
// "Yes" and hidden, while row 1 toggles from "Yes" to "No". Under egrReadOnly even row 1 neither
// edits nor toggles, so it stays "No".
TEST_F(EditableGridTest, ReadOnlyRowsNeitherTakeEditorsNorToggle)
{
  AddColumn(u"NAME"_s, egdString);
  AddColumn(u"NOTNULL"_s, egdBoolean);
  AddRow({u"old"_s, u"Yes"_s});
  AddRow({u"new"_s, u"Yes"_s}, edsAdded);
  Show();

  grid.SetReadOnlyMode(egrPrevious);
  Click(0, 0);
  EXPECT_FALSE(grid.EditBox()->isVisible());
  EXPECT_FALSE(grid.Editing());
  Click(0, 1);
  EXPECT_TRUE(grid.EditBox()->isVisible());
  EXPECT_EQ(grid.EditBox()->text(), u"new"_s);
  // A check box of a row that would not take the value keeps what the row holds.
  Click(1, 0);
  EXPECT_EQ(grid.GetCellText(0, 1), u"Yes"_s);
  EXPECT_FALSE(grid.CheckBox()->isVisible());
  Click(1, 1);
  EXPECT_EQ(grid.GetCellText(1, 1), u"No"_s);

  grid.SetReadOnlyMode(egrReadOnly);
  Click(0, 1);
  EXPECT_FALSE(grid.EditBox()->isVisible());
  Click(1, 1);
  EXPECT_EQ(grid.GetCellText(1, 1), u"No"_s);
}

// Cases as (column, row, editor expected): DATATYPE ("modify") opens only in the added row 1,
// FIXED ("TRUE") opens in neither row, and NAME, not read-only, opens in the DB row.
TEST_F(EditableGridTest, ReadOnlyColumnsOpenOnlyInAddedRowsWhereTheDefinitionAllows)
{
  AddColumn(u"NAME"_s, egdString);
  AddColumn(u"DATATYPE"_s, egdString)->ReadOnly = true; // object field: readonly "modify"
  AddColumn(u"FIXED"_s, egdString)->ReadOnly = true;    // object field: readonly "TRUE"
  AddRow({u"old"_s, u"int"_s, u"x"_s});
  AddRow({u"new"_s, u"text"_s, u"y"_s}, edsAdded);
  Show();
  const struct
  {
    int column, row;
    bool editor;
  } cases[] = {{1, 0, false}, {1, 1, true}, {2, 1, false}, {2, 0, false}, {0, 0, true}};
  for (const auto &entry : cases) {
    Click(entry.column, entry.row);
    EXPECT_EQ(grid.EditBox()->isVisible(), entry.editor) << entry.column << "," << entry.row;
  }
}

// Row 0 lacks NAME, so Down is refused and the cursor stays on row 0. A single warning names every
// required column, 'SIZE' included although it holds "4". Typing one blank into NAME is enough for
// the row to pass.
TEST_F(EditableGridTest, RequiredColumnsHoldTheCursorAndNameEveryRequiredColumn)
{
  AddColumn(u"NAME"_s, egdString, true);
  AddColumn(u"SIZE"_s, egdNumber, true);
  AddRow({u""_s, u"4"_s});
  AddRow({u"b"_s, u"5"_s});
  Show();
  EXPECT_FALSE(grid.ValidateRows());
  Click(1, 0);
  Key(Qt::Key_Down);
  EXPECT_EQ(grid.CurrentRow(), 0);
  ASSERT_EQ(TcPrompt::Records().size(), 1);
  EXPECT_EQ(TcPrompt::Records().last().Text,
            u"Values for the following columns are required: 'NAME', 'SIZE'"_s);
  EXPECT_EQ(TcPrompt::Records().last().Caption, u"Error"_s);
  EXPECT_EQ(TcPrompt::Records().last().Icon, TePromptIcon::Warning);
  // A click on another row is held as well.
  Click(0, 1);
  EXPECT_EQ(grid.CurrentRow(), 0);
  EXPECT_EQ(TcPrompt::Records().size(), 2);
  // Blanks count as text.
  Click(0, 0);
  QTest::keyClicks(grid.EditBox(), u" "_s);
  Key(Qt::Key_Down);
  EXPECT_EQ(grid.CurrentRow(), 1);
  EXPECT_TRUE(grid.ValidateRows());
  EXPECT_TRUE(grid.ValidateRow(-1, true));
}

// AllowedChars drops the typed "x", so "1x2" becomes "12". CharCase 1 turns "ab" into "AB". Each
// arrow that leaves a cell commits its text to both the cell and the instance.
TEST_F(EditableGridTest, TypedCharactersOutsideAllowedCharsAreDropped)
{
  AddColumn(u"SIZE"_s, egdNumber)->AllowedChars = u"0123456789"_s;
  AddColumn(u"NAME"_s, egdString)->CharCase = 1;
  AddRow({u""_s, u""_s});
  Show();
  Click(0, 0);
  QTest::keyClicks(grid.EditBox(), u"1x2"_s);
  EXPECT_EQ(grid.EditBox()->text(), u"12"_s);
  Key(Qt::Key_Right);
  QTest::keyClicks(grid.EditBox(), u"ab"_s);
  EXPECT_EQ(grid.EditBox()->text(), u"AB"_s);
  Key(Qt::Key_Left);
  EXPECT_EQ(grid.GetCellText(0, 1), u"AB"_s);
  EXPECT_EQ(FieldValue(0, u"SIZE"_s), u"12"_s);
  EXPECT_EQ(FieldValue(0, u"NAME"_s), u"AB"_s);
}

// Trace: caret 1 of "42" is inside the text, so Right only moves the caret to 2. At 2, the end,
// Left leaves for column 0. Caret 2 of "abc" is inside, so Left only moves the caret to 1.
TEST_F(EditableGridTest, ArrowsStopAtTheEdgesAndThenMoveTheCaret)
{
  AddColumn(u"NAME"_s, egdString);
  AddColumn(u"SIZE"_s, egdNumber);
  AddRow({u"abc"_s, u"42"_s});
  Show();
  Click(1, 0);
  QLineEdit *edit = grid.EditBox();
  ASSERT_TRUE(edit->hasFocus());
  edit->setCursorPosition(1);
  Key(Qt::Key_Right);
  EXPECT_EQ(grid.CurrentColumn(), 1);
  EXPECT_EQ(edit->cursorPosition(), 2);
  Key(Qt::Key_Left);
  EXPECT_EQ(grid.CurrentColumn(), 0);
  EXPECT_EQ(edit->text(), u"abc"_s);
  edit->setCursorPosition(2);
  Key(Qt::Key_Left);
  EXPECT_EQ(grid.CurrentColumn(), 0);
  EXPECT_EQ(edit->cursorPosition(), 1);
  // Enter reaches the grid and changes nothing.
  Key(Qt::Key_Return);
  EXPECT_EQ(grid.CurrentColumn(), 0);
  EXPECT_EQ(grid.CurrentRow(), 0);
}

// Moving with keys, SetItemIndex, losing focus and sorting by a header click must leave every
// instance and field in state DB. No change notice may fire, and no SIZE field may be made for the
// empty cells.
TEST_F(EditableGridTest, MovingThroughRowsNeverChangesAnInstanceNotEdited)
{
  AddColumn(u"NAME"_s, egdString);
  AddColumn(u"NOTNULL"_s, egdBoolean);
  AddColumn(u"SIZE"_s, egdNumber);
  for (int i = 0; i < 4; ++i)
    AddRow({u"c%1"_s.arg(i), i % 2 ? u"Yes"_s : u""_s, u""_s});
  Show();
  Click(2, 0);
  for (int i = 0; i < 3; ++i)
    Key(Qt::Key_Down);
  Key(Qt::Key_Left);
  Key(Qt::Key_Home);
  grid.SetItemIndex(2);
  grid.clearFocus();
  ClickHeader(0);
  EXPECT_EQ(changes, 0);
  for (int i = 0; i < 4; ++i) {
    TcData *row = dynamic_cast<TcData *>(grid.GetRowObject(i));
    EXPECT_EQ(row->GetState(), edsDB);
    EXPECT_EQ(row->FindItemByName(u"SIZE"_s), nullptr) << "no empty field is made";
    for (TcBag *item : row->Items())
      EXPECT_EQ(dynamic_cast<TcData *>(item)->GetState(), edsDB);
  }
}

// The first click sorts descending, and values past 2^31 compare as numbers, with the non-number
// "x" after them. Text columns compare as strings, so "100" and "5000000000" come before "9".
// Sorting moves row objects with their rows: after the ascending sort row 2 holds "10".
TEST_F(EditableGridTest, HeaderClicksSortNumberColumnsNumericallyTextColumnsAsTextAndReverse)
{
  AddColumn(u"NAME"_s, egdString);
  AddColumn(u"SIZE"_s, egdNumber);
  // Numbers past 2^31 sort as numbers, as in the result grid.
  for (const QString &n : {u"10"_s, u"9"_s, u"x"_s, u"100"_s, u"5000000000"_s, u"3000000000"_s})
    AddRow({n, n});
  const auto column = [this](int c) {
    QStringList texts;
    for (int r = 0; r < grid.RowCount(); ++r)
      texts << grid.GetCellText(r, c);
    return texts;
  };
  Show();
  ClickHeader(1); // the first click sorts descending
  EXPECT_EQ(column(1), (QStringList{u"5000000000"_s, u"3000000000"_s, u"100"_s, u"10"_s, u"9"_s, u"x"_s}));
  ClickHeader(1);
  EXPECT_EQ(column(1), (QStringList{u"x"_s, u"9"_s, u"10"_s, u"100"_s, u"3000000000"_s, u"5000000000"_s}));
  EXPECT_EQ(grid.SortedColumn(), 1);
  // The rows keep their objects.
  EXPECT_EQ(FieldValue(2, u"NAME"_s), u"10"_s);
  ClickHeader(0);
  ClickHeader(0);
  EXPECT_EQ(column(0), (QStringList{u"10"_s, u"100"_s, u"3000000000"_s, u"5000000000"_s, u"9"_s, u"x"_s}));
  // Header clicks sort only while ColumnSort is on.
  grid.SetColumnSort(false);
  ClickHeader(1);
  EXPECT_EQ(grid.SortedColumn(), 0);
}

// Ending a resize at 0 still reports (0, 0) to OnEndColumnResize. It keeps the column description
// at 120 and puts the widget column back to 120, whereas a non-zero width of 150 is taken.
TEST_F(EditableGridTest, AResizeEndingAtZeroKeepsTheDescriptionsWidth)
{
  AddColumn(u"NAME"_s, egdString)->SetWidth(120);
  AddColumn(u"SIZE"_s, egdNumber);
  QList<int> ended;
  grid.OnEndColumnResize = [&](TGrid *, int column, int width) { ended << column << width; };
  // The user drags the divider to the left edge.
  grid.setColumnWidth(0, 0);
  grid.EndColumnResize(0, 0);
  EXPECT_EQ(ended, (QList<int>{0, 0}));
  EXPECT_EQ(grid.GetColumn(0)->Width(), 120);
  EXPECT_EQ(grid.columnWidth(0), 120);
  grid.setColumnWidth(0, 150);
  grid.EndColumnResize(0, 150);
  EXPECT_EQ(grid.GetColumn(0)->Width(), 150);
}

// The pending edit "2" typed after "b" is committed to the instance as "b2" before the row goes.
// The cursor then falls back to row 0, the only row left.
TEST_F(EditableGridTest, DeletingRowsCommitsFirstAndKeepsTheCursorInside)
{
  AddColumn(u"NAME"_s, egdString);
  AddRow({u"a"_s});
  AddRow({u"b"_s});
  Show();
  Click(0, 1);
  QTest::keyClicks(grid.EditBox(), u"2"_s);
  TcData *second = RowData(1);
  grid.DeleteSelected();
  EXPECT_EQ(second->FindItemByName(u"NAME"_s)->GetValue(), u"b2"_s);
  EXPECT_EQ(grid.RowCount(), 1);
  EXPECT_EQ(grid.CurrentRow(), 0);
}

// ---------------------------------------------------------------- value list

class ValueListTest : public EditableGridTest
{
protected:
  // Column 1 is a dictionary with 21 entries: T00 to T19, zero-padded to two digits (i = 3 gives
  // "T03"), and then B at index 20.
  void SetUp() override
  {
    EditableGridTest::SetUp();
    AddColumn(u"NAME"_s, egdString);
    TGridColumn *type = AddColumn(u"DATATYPE"_s, egdDictionary);
    for (int i = 0; i < 20; ++i)
      type->Values << u"T%1"_s.arg(i, 2, 10, QChar(u'0'));
    type->Values << u"B"_s;
  }

  void Rows(int count)
  {
    for (int i = 0; i < count; ++i)
      AddRow({u"c%1"_s.arg(i), u"T01"_s});
  }

  QListWidget *List() { return grid.ValueList()->List(); }
  // The height of one list entry, the unit for the expected list heights and the room left below a
  // cell.
  int ItemHeight() { return List()->sizeHintForRow(0); }
};

// With room above and below row 15, the list opens upward, eight entries high for twenty-one
// entries. Its bottom edge meets the editor's top, and the cell's "T01" is the current entry.
TEST_F(ValueListTest, TwentyEntriesOpenEightRowsHighAboveWhenThereIsRoomBothWays)
{
  Rows(40);
  grid.resize(640, 40 * grid.verticalHeader()->defaultSectionSize());
  Show();
  Click(1, 15);
  grid.ValueList()->DropDown();
  ASSERT_TRUE(grid.ValueList()->IsDroppedDown());
  EXPECT_EQ(List()->height(), 8 * ItemHeight());
  EXPECT_EQ(List()->y() + List()->height(), grid.ValueList()->y());
  EXPECT_EQ(List()->currentItem()->text(), u"T01"_s);
}

// The loop stops at the first row whose bottom leaves no more than three entry heights in the rows
// area, capped at row 39. There the list opens above, a second DropDown closes it, and at the top
// row it opens below.
TEST_F(ValueListTest, NearTheBottomTheListOpensAboveAndAtTheTopBelow)
{
  Rows(40);
  Show();
  const QRect area = grid.GetRowsArea();
  const int pitch = grid.verticalHeader()->defaultSectionSize();
  // The cell whose bottom leaves room for three items below.
  int row = 0;
  while (row < 39 && area.bottom() - (grid.rowViewportPosition(row) + pitch) > 3 * ItemHeight())
    ++row;
  Click(1, row);
  grid.ValueList()->DropDown();
  EXPECT_LE(List()->y() + List()->height(), grid.ValueList()->y());
  grid.ValueList()->DropDown();
  EXPECT_FALSE(grid.ValueList()->IsDroppedDown());
  grid.scrollToTop();
  Click(1, 0);
  grid.ValueList()->DropDown();
  EXPECT_GE(List()->y(), grid.ValueList()->y() + grid.ValueList()->height());
}

// The cell text "b" selects the entry "B", since matching ignores case.
TEST_F(ValueListTest, TheEntryOfTheCellTextIsSelectedIgnoringCase)
{
  Rows(3);
  Show();
  Click(1, 1);
  grid.ValueList()->SetText(u"b"_s);
  grid.ValueList()->DropDown();
  ASSERT_NE(List()->currentItem(), nullptr);
  EXPECT_EQ(List()->currentItem()->text(), u"B"_s);
}

// Alt+Down opens the list and focuses it. Esc closes it without touching "mine" and returns focus
// to the edit. Down then moves to row 1, committing "mine" to both cell and instance. Entry 20 is
// "B", and Return takes it and closes the list.
TEST_F(ValueListTest, AltDownOpensTheListDownMovesTheCursorEscKeepsTheText)
{
  Rows(3);
  Show();
  Click(1, 0);
  QLineEdit *edit = grid.ValueList()->Edit();
  ASSERT_TRUE(edit->hasFocus());
  edit->setText(u"mine"_s);
  QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(grid.ValueList()->IsDroppedDown());
  EXPECT_TRUE(List()->hasFocus());
  QTest::keyClick(List(), Qt::Key_Escape);
  EXPECT_FALSE(grid.ValueList()->IsDroppedDown());
  EXPECT_EQ(edit->text(), u"mine"_s);
  EXPECT_TRUE(edit->hasFocus());
  QTest::keyClick(edit, Qt::Key_Down);
  EXPECT_EQ(grid.CurrentRow(), 1);
  EXPECT_EQ(grid.GetCellText(0, 1), u"mine"_s);
  EXPECT_EQ(FieldValue(0, u"DATATYPE"_s), u"mine"_s);
  // Enter in the open list takes the entry.
  QTest::keyClick(grid.ValueList()->Edit(), Qt::Key_Down, Qt::AltModifier);
  List()->setCurrentRow(20);
  QTest::keyClick(List(), Qt::Key_Return);
  EXPECT_EQ(grid.ValueList()->GetText(), u"B"_s);
  EXPECT_FALSE(grid.ValueList()->IsDroppedDown());
}

// With no entries DropDown never opens the list, yet focus still moves from the grid to the value
// list's edit.
TEST_F(ValueListTest, AListWithoutEntriesNeverOpens)
{
  grid.GetColumn(1)->Values.clear();
  Rows(2);
  Show();
  Click(1, 0);
  grid.setFocus();
  grid.ValueList()->DropDown();
  EXPECT_FALSE(grid.ValueList()->IsDroppedDown());
  EXPECT_TRUE(grid.ValueList()->Edit()->hasFocus());
}

} // namespace
