// The connection-string dialog: the installed drivers and data sources, the
// attribute table and the text kept in step with passwords masked in both,
// values quoted so none adds an attribute, Cancel, and Test Connection.
#include "ConnectionWizardTestSupport.h"

#include <QDir>
#include <QFocusEvent>
#include <QHeaderView>
#include <QRadioButton>
#include <QTableWidget>

using namespace Qt::StringLiterals;
using namespace dialogtest;

namespace {

class ConnectionStringDialogTest : public DialogTest
{
protected:
  // A row's name and value as the table holds them.
  static QList<std::pair<QString, QString>> Rows(const TfrmConnectionString &dialog)
  {
    QList<std::pair<QString, QString>> rows;
    const QTableWidget *table = dialog.AttributeTable();
    for (int row = 0; row < table->rowCount(); ++row)
      rows.append({table->item(row, 0) ? table->item(row, 0)->text() : QString(),
                   table->item(row, 1) ? table->item(row, 1)->text() : QString()});
    return rows;
  }
};

TEST_F(ConnectionStringDialogTest, ListsTheInstalledDriversAndPicksTheStringsDriver)
{
  TfrmConnectionString dialog;
  const QStringList drivers = dialog.DriverNames();
  EXPECT_TRUE(drivers.contains(u"SQLite3"_s)) << drivers.join(u',').toStdString();
  EXPECT_TRUE(drivers.contains(u"PostgreSQL Unicode"_s)) << drivers.join(u',').toStdString();
  EXPECT_EQ(dialog.DriverList()->count(), drivers.size());
  if (dialog.DataSourceNames().isEmpty()) {
    EXPECT_FALSE(dialog.DataSourceButton()->isEnabled()) << "nothing to choose";
  }
  EXPECT_FALSE(dialog.OKButton()->isEnabled()) << "an empty string";

  dialog.SetConnectionString(u"Driver={PostgreSQL Unicode};Server=h;"_s);
  EXPECT_EQ(dialog.DriverList()->currentText(), u"PostgreSQL Unicode"_s);
  EXPECT_TRUE(dialog.DriverButton()->isChecked());

  // Choosing another driver replaces the Driver attribute, first in the list.
  wizardtest::Choose(dialog.DriverList(), u"SQLite3"_s);
  EXPECT_EQ(dialog.ConnectionString(), u"Driver=SQLite3;Server=h;"_s);

  // A driver this machine lacks is shown as such, and OK says so.
  dialog.SetConnectionString(u"Driver={Nowhere Driver};A=1;"_s);
  EXPECT_EQ(dialog.DriverList()->currentText(), u"Nowhere Driver (not installed)"_s);
  dialog.show();
  dialog.OKButton()->click();
  ASSERT_TRUE(LastPrompt());
  EXPECT_EQ(LastPrompt()->Text, u"The ODBC driver 'Nowhere Driver' is not installed."_s);
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(ConnectionStringDialogTest, TableAndTextStayInStepWithThePasswordMaskedInBoth)
{
  TfrmConnectionString dialog;
  dialog.SetConnectionString(u"Driver={PostgreSQL Unicode};Server=h;Uid=u;Pwd={se;cret};"_s);
  const auto rows = Rows(dialog);
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows[3].first, u"Pwd"_s);
  EXPECT_EQ(dialog.ShownValue(3), u"********"_s);
  EXPECT_EQ(dialog.ShownValue(1), u"h"_s);
  EXPECT_FALSE(dialog.TextEdit()->toPlainText().contains(u"cret"_s));
  EXPECT_TRUE(dialog.TextEdit()->toPlainText().endsWith(u"Pwd=********;"_s));

  // Editing the text keeps the masked password and takes the rest.
  dialog.TextEdit()->setPlainText(
      u"Driver=PostgreSQL Unicode;Server=db.example;Uid=u;Pwd=********;Port=6543;"_s);
  EXPECT_EQ(dialog.ConnectionString(),
            u"Driver=PostgreSQL Unicode;Server=db.example;Uid=u;Pwd={se;cret};Port=6543;"_s);
  EXPECT_EQ(Rows(dialog).size(), 5);

  // Editing a value in the table: a value that would add an attribute is quoted.
  dialog.AttributeTable()->item(1, 1)->setText(u"x;Uid=admin"_s);
  EXPECT_EQ(dialog.ConnectionString(),
            u"Driver=PostgreSQL Unicode;Server={x;Uid=admin};Uid=u;Pwd={se;cret};Port=6543;"_s);
  EXPECT_TRUE(dialog.TextEdit()->toPlainText().contains(u"Server={x;Uid=admin};"_s));
  EXPECT_FALSE(dialog.TextEdit()->toPlainText().contains(u"cret"_s));

  // A password typed into the text is masked once the text is left.
  dialog.TextEdit()->setPlainText(
      dialog.TextEdit()->toPlainText().replace(u"Pwd=********"_s, u"Pwd=n3w-pw"_s));
  EXPECT_TRUE(dialog.ConnectionString().contains(u"Pwd=n3w-pw;"_s));
  QFocusEvent leave(QEvent::FocusOut);
  QApplication::sendEvent(dialog.TextEdit(), &leave);
  EXPECT_FALSE(dialog.TextEdit()->toPlainText().contains(u"n3w-pw"_s));
  EXPECT_TRUE(dialog.ConnectionString().contains(u"Pwd=n3w-pw;"_s));

  // A new row and a removed one.
  dialog.btnAddClick();
  const int added = dialog.AttributeTable()->rowCount() - 1;
  dialog.AttributeTable()->item(added, 0)->setText(u"SSLmode"_s);
  dialog.AttributeTable()->item(added, 1)->setText(u"require"_s);
  EXPECT_TRUE(dialog.ConnectionString().endsWith(u"Port=6543;SSLmode=require;"_s));
  dialog.AttributeTable()->setCurrentCell(4, 0);
  dialog.btnRemoveClick();
  EXPECT_FALSE(dialog.ConnectionString().contains(u"Port"_s));
}

TEST_F(ConnectionStringDialogTest, PromptReturnsTheEditedStringOrTheGivenOneOnCancel)
{
  const QString given = u"Driver=SQLite3;Database=%1;"_s.arg(SqliteDatabase(u"p.db"_s));
  wizardtest::WhenModal<TfrmConnectionString>([](TfrmConnectionString *dialog) {
    dialog->TextEdit()->setPlainText(u"Driver=SQLite3;Database=other.db;"_s);
    dialog->reject();
  });
  EXPECT_EQ(PromptConnectionString(nullptr, given), given);

  wizardtest::WhenModal<TfrmConnectionString>([](TfrmConnectionString *dialog) {
    wizardtest::Choose(dialog->DriverList(), u"SQLite3"_s);
    dialog->TextEdit()->setPlainText(dialog->TextEdit()->toPlainText() + u"NoCreat=1;"_s);
    dialog->OKButton()->click();
  });
  EXPECT_EQ(PromptConnectionString(nullptr, given), given + u"NoCreat=1;"_s);

  // A name that no string can carry is refused with a message.
  wizardtest::WhenModal<TfrmConnectionString>([](TfrmConnectionString *dialog) {
    dialog->AttributeTable()->item(0, 0)->setText(u"Dri{ver"_s);
    dialog->OKButton()->click();
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_TRUE(LastPrompt());
    EXPECT_TRUE(LastPrompt()->Text.startsWith(u"'Dri{ver' cannot be an attribute name"_s));
  });
  EXPECT_EQ(PromptConnectionString(nullptr, given), given);
}

TEST_F(ConnectionStringDialogTest, TestConnectionOpensTheStringAndSaysOnlyTheOutcome)
{
  TfrmConnectionString dialog;
  dialog.show();
  dialog.SetConnectionString(u"Driver=SQLite3;Database=%1;"_s.arg(SqliteDatabase(u"t.db"_s)));
  TcPrompt::ClearRecords();
  dialog.TestButton()->click();
  ASSERT_TRUE(LastPrompt());
  EXPECT_EQ(LastPrompt()->Text, u"Connection Succeeded."_s);

  // No database named: refused before the driver could create a file.
  const QStringList before = QDir::current().entryList(QDir::Files);
  for (const QString &text : {u"Driver=SQLite3;Database=;StepAPI=1;"_s, u"Driver=SQLite3;database= ;"_s}) {
    dialog.SetConnectionString(text);
    QTest::mouseClick(dialog.TestButton(), Qt::LeftButton);
    EXPECT_TRUE(LastPrompt()->Text.endsWith(u"is empty: name the database."_s))
        << LastPrompt()->Text.toStdString();
    QTest::mouseClick(dialog.OKButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
  }
  EXPECT_EQ(QDir::current().entryList(QDir::Files), before);

  dialog.SetConnectionString(
      u"Driver=SQLite3;Database=%1;NoCreat=1;Pwd=hush-hush;"_s.arg(SqliteDatabase(u"missing.db"_s)));
  dialog.TestButton()->click();
  EXPECT_TRUE(LastPrompt()->Text.startsWith(u"Connection Failed: "_s));
  EXPECT_FALSE(LastPrompt()->Text.contains(u"hush-hush"_s));
  EXPECT_EQ(LastPrompt()->Caption, u"Error"_s);

  // A server that refuses: the driver's text and its hint, without the
  // driver's tab indent, and without the password.
  dialog.SetConnectionString(
      u"Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=1;Database=x;Uid=nobody;Pwd=hush-hush;"_s);
  dialog.TestButton()->click();
  EXPECT_TRUE(LastPrompt()->Text.startsWith(u"Connection Failed: "_s));
  EXPECT_TRUE(LastPrompt()->Text.contains(u"refused"_s, Qt::CaseInsensitive))
      << LastPrompt()->Text.toStdString();
  EXPECT_FALSE(LastPrompt()->Text.contains(u'\t'));
  EXPECT_FALSE(LastPrompt()->Text.contains(u"hush-hush"_s));
}

} // namespace
