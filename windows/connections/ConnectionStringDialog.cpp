/*
 * This dialog edits an ODBC connection string in three views kept in step: a driver or data source
 * choice, a table of name and value rows, and the raw text. m_items is the one list all three
 * read. An edit in one view rebuilds m_items and calls ShowItems to repaint the other views, while
 * m_updating stops the signals that this repainting fires from coming back as edits. Password
 * values are masked in the table and the text, and RestorePasswords maps the masks in typed text
 * back to the held values. TestConnectionString runs a TcTestConnection in a local event loop,
 * with the window disabled and unable to close. PromptConnectionString shows the dialog modally
 * and returns the original string when it is cancelled.
 */
#include "windows/connections/ConnectionStringDialog.h"

#include "engine/running/ConnectionString.h"
#include "engine/running/TestConnection.h"
#include "ui/Prompt.h"

#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString DriverKey = u"Driver"_s;
const QString DataSourceKey = u"DSN"_s;

int &testTimeout()
{
  // One value shared by every test in the program, 15 seconds until changed.
  static int seconds = 15;
  return seconds;
}

// Value cells of password attributes paint the mask and edit hidden.
class TPasswordDelegate final : public QStyledItemDelegate
{
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Decides by the name in the same row, so any cell of a row with a password key counts as a
  // password row.
  static bool IsPasswordRow(const QModelIndex &index)
  {
    return IsPasswordKey(index.siblingAtColumn(TfrmConnectionString::colName).data().toString());
  }

protected:
  void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
  {
    QStyledItemDelegate::initStyleOption(option, index);
    // An empty password shows as empty rather than as a mask, so it can be seen that no value is
    // set.
    if (index.column() == TfrmConnectionString::colValue && IsPasswordRow(index) && !option->text.isEmpty())
      option->text = PasswordMask;
  }

public:
  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const override
  {
    // Only the editor's echo mode is hidden; the model still holds the real value.
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto *edit = qobject_cast<QLineEdit *>(editor);
        edit && index.column() == TfrmConnectionString::colValue && IsPasswordRow(index))
      edit->setEchoMode(QLineEdit::Password);
    return editor;
  }
};

// Closing the window while its test runs would pull the dialog from under the
// waiting loop: the close waits for the outcome.
class TCloseBlocker final : public QObject
{
public:
  using QObject::QObject;

protected:
  // Returning true with the event ignored keeps the watched window open while this filter is
  // installed.
  bool eventFilter(QObject *watched, QEvent *event) override
  {
    if (event->type() == QEvent::Close) {
      event->ignore();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

} // namespace

// ---------------------------------------------------------------- Test Connection

int ConnectionTestTimeout()
{
  return testTimeout();
}

void SetConnectionTestTimeout(int seconds)
{
  // Values below one are raised to one: 0 or -5 becomes 1.
  testTimeout() = qMax(1, seconds);
}

void TestConnectionString(QWidget *window, const QString &connectionString, const TsConnectionTest &steps)
{
  // Becomes null if the window is destroyed while the loop runs, which skips both the restore and
  // the message.
  const QPointer<QWidget> alive(window);
  TcTestConnection test(connectionString, testTimeout(), steps);
  {
    TcBusyCursor busy(TcBusyCursor::Kind::Hourglass);
    TCloseBlocker blocker;
    // Saved so that a window that was already disabled is not enabled afterwards.
    const bool wasEnabled = window && window->isEnabled();
    if (window) {
      window->installEventFilter(&blocker);
      window->setEnabled(false);
    }
    test.Start();
    QEventLoop loop;
    QTimer poll;
    // Polls every 20 ms because the loop has no signal for the end of the test.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (test.Finished())
        loop.quit();
    });
    // A driver that ignores the timeout does not keep the window: the
    // outcome is then reported as no answer, and the worker ends on its own.
    QTimer::singleShot((testTimeout() + 5) * 1000, &loop, &QEventLoop::quit);
    poll.start(20);
    // A test that is already done skips the loop; user input is kept out of the loop so that
    // clicks cannot start a second test.
    if (!test.Finished())
      loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (alive) {
      window->setEnabled(wasEnabled);
      // The filter is removed before the blocker goes out of scope at the end of this block.
      window->removeEventFilter(&blocker);
    }
  }
  if (!alive)
    return;
  switch (test.Outcome()) {
  case TcTestConnection::etoSucceeded:
    TcPrompt::Message(u"Connection Succeeded."_s, TcPrompt::CaptionInformation, TePromptIcon::Information,
                      window);
    break;
  case TcTestConnection::etoNotOpen:
    TcPrompt::Message(steps.MissingFileNote.isEmpty() ? u"Connection Failed."_s
                                                      : u"Connection Failed.\n"_s + steps.MissingFileNote,
                      TcPrompt::CaptionError, TePromptIcon::Error, window);
    break;
  case TcTestConnection::etoFailed: {
    // Drivers indent their hint lines with tabs, which a message box shows
    // as a wide gap.
    QStringList lines = test.ErrorText().split(u'\n');
    for (QString &line : lines)
      line = line.trimmed();
    // A file the test would not make says why it failed, and what Connect does.
    if (!steps.MissingFileNote.isEmpty())
      lines.append(steps.MissingFileNote);
    TcPrompt::Message(u"Connection Failed: %1"_s.arg(lines.join(u'\n')), TcPrompt::CaptionError,
                      TePromptIcon::Error, window);
    break;
  }
  // Still running after the 20-second wait that the default 15 seconds allows, so the test is
  // reported as having no answer.
  case TcTestConnection::etoRunning:
    TcPrompt::Message(u"Connection Failed: the server did not answer within %1 seconds."_s.arg(testTimeout()),
                      TcPrompt::CaptionError, TePromptIcon::Error, window);
    break;
  }
}

// ---------------------------------------------------------------- the dialog

TfrmConnectionString::TfrmConnectionString(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_drivers(AdoInstalledDrivers()), m_dataSources(AdoDataSources())
{
  setWindowTitle(u"Connection String"_s);
  setSizeGripEnabled(true);
  auto *layout = new QVBoxLayout(this);
  BuildSource(layout);
  BuildAttributes(layout);
  BuildButtons(layout);
  resize(500, 460);
  // Fills the empty table and text and sets the buttons to match the empty item list.
  ShowItems(true, true);
}

void TfrmConnectionString::BuildSource(QVBoxLayout *layout)
{
  auto *grid = new QGridLayout;
  m_rbDriver = new QRadioButton(u"Use an ODBC &driver:"_s, this);
  m_rbDataSource = new QRadioButton(u"Use a data &source:"_s, this);
  m_cboDrivers = new QComboBox(this);
  m_cboDataSources = new QComboBox(this);
  for (const AdoDriverInfo &driver : std::as_const(m_drivers)) {
    // The name is also kept as item data, which ShowSource finds with findData.
    m_cboDrivers->addItem(driver.name, driver.name);
    m_cboDrivers->setItemData(m_cboDrivers->count() - 1,
                              AdoConnectionItemValue(driver.attributes, u"Description"_s), Qt::ToolTipRole);
  }
  for (const AdoDataSourceInfo &source : std::as_const(m_dataSources)) {
    m_cboDataSources->addItem(source.name, source.name);
    m_cboDataSources->setItemData(m_cboDataSources->count() - 1, source.description, Qt::ToolTipRole);
  }
  // With no data sources defined, that choice cannot be made.
  if (m_dataSources.isEmpty()) {
    m_cboDataSources->setPlaceholderText(u"(no data sources are defined)"_s);
    m_rbDataSource->setEnabled(false);
    m_cboDataSources->setEnabled(false);
  }
  m_cboDrivers->setPlaceholderText(u"(choose a driver)"_s);
  // No driver is selected at first, so the placeholder shows.
  m_cboDrivers->setCurrentIndex(-1);
  m_cboDataSources->setCurrentIndex(-1);
  m_rbDriver->setChecked(true);
  grid->addWidget(m_rbDriver, 0, 0);
  grid->addWidget(m_cboDrivers, 0, 1);
  grid->addWidget(m_rbDataSource, 1, 0);
  grid->addWidget(m_cboDataSources, 1, 1);
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);

  // Choosing from a list also selects its radio button; clicking a radio button applies that
  // list's current choice, and that does nothing while the list has none.
  connect(m_cboDrivers, &QComboBox::activated, this, [this] {
    m_rbDriver->setChecked(true);
    DriverChosen();
  });
  connect(m_cboDataSources, &QComboBox::activated, this, [this] {
    m_rbDataSource->setChecked(true);
    DataSourceChosen();
  });
  connect(m_rbDriver, &QRadioButton::clicked, this, [this] { DriverChosen(); });
  connect(m_rbDataSource, &QRadioButton::clicked, this, [this] { DataSourceChosen(); });
}

void TfrmConnectionString::BuildAttributes(QVBoxLayout *layout)
{
  auto *label = new QLabel(u"&Attributes:"_s, this);
  m_table = new QTableWidget(0, 2, this);
  m_table->setHorizontalHeaderLabels({u"Name"_s, u"Value"_s});
  m_table->horizontalHeader()->setStretchLastSection(true);
  m_table->setColumnWidth(colName, 150);
  m_table->verticalHeader()->hide();
  m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 8);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setSelectionMode(QAbstractItemView::SingleSelection);
  m_table->setItemDelegate(new TPasswordDelegate(m_table));
  label->setBuddy(m_table);
  // Each cell change rebuilds m_items from the whole table unless m_updating is set.
  connect(m_table, &QTableWidget::itemChanged, this, [this] { TableEdited(); });
  connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] { SetState(); });

  auto *rowButtons = new QVBoxLayout;
  m_btnAdd = new QPushButton(u"A&dd"_s, this);
  m_btnRemove = new QPushButton(u"&Remove"_s, this);
  rowButtons->addWidget(m_btnAdd);
  rowButtons->addWidget(m_btnRemove);
  rowButtons->addStretch(1);
  connect(m_btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
  connect(m_btnRemove, &QPushButton::clicked, this, [this] { btnRemoveClick(); });

  auto *row = new QHBoxLayout;
  row->addWidget(m_table, 1);
  row->addLayout(rowButtons);
  layout->addWidget(label);
  layout->addLayout(row, 1);

  auto *textLabel = new QLabel(u"Connection s&tring:"_s, this);
  m_text = new QPlainTextEdit(this);
  m_text->setTabChangesFocus(true);
  m_text->setFixedHeight(m_text->fontMetrics().lineSpacing() * 4 + 12);
  textLabel->setBuddy(m_text);
  connect(m_text, &QPlainTextEdit::textChanged, this, [this] { TextEdited(); });
  // A password typed into the text shows until the text is left.
  m_text->installEventFilter(this);
  layout->addWidget(textLabel);
  layout->addWidget(m_text);
}

void TfrmConnectionString::BuildButtons(QVBoxLayout *layout)
{
  auto *row = new QHBoxLayout;
  m_btnTest = new QPushButton(u"&Test Connection"_s, this);
  m_btnOK = new QPushButton(u"&OK"_s, this);
  m_btnOK->setDefault(true);
  m_btnCancel = new QPushButton(u"&Cancel"_s, this);
  row->addWidget(m_btnTest);
  row->addStretch(1);
  row->addWidget(m_btnOK);
  row->addWidget(m_btnCancel);
  layout->addLayout(row);
  connect(m_btnTest, &QPushButton::clicked, this, [this] { btnTestConnectionClick(); });
  connect(m_btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(m_btnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

bool TfrmConnectionString::eventFilter(QObject *watched, QEvent *event)
{
  // Leaving the text rewrites it from m_items, masked, without touching the table; during a
  // repaint the rewrite is skipped.
  if (watched == m_text && event->type() == QEvent::FocusOut && !m_updating)
    ShowItems(false, true);
  return QDialog::eventFilter(watched, event);
}

void TfrmConnectionString::SetConnectionString(const QString &text)
{
  m_items = AdoParseConnectionString(text);
  ShowItems(true, true);
}

QString TfrmConnectionString::ConnectionString() const
{
  // Built from m_items, so it holds the real passwords, not the masks shown.
  return BuildOdbcConnectionString(m_items);
}

QStringList TfrmConnectionString::DriverNames() const
{
  QStringList names;
  for (const AdoDriverInfo &driver : m_drivers)
    names.append(driver.name);
  return names;
}

QStringList TfrmConnectionString::DataSourceNames() const
{
  QStringList names;
  for (const AdoDataSourceInfo &source : m_dataSources)
    names.append(source.name);
  return names;
}

QString TfrmConnectionString::ShownValue(int row) const
{
  const QModelIndex index = m_table->model()->index(row, colValue);
  const QString text = index.data().toString();
  // The same masked view of a row's value that the table paints.
  return TPasswordDelegate::IsPasswordRow(index) && !text.isEmpty() ? PasswordMask : text;
}

void TfrmConnectionString::DriverChosen()
{
  if (m_cboDrivers->currentIndex() < 0)
    return;
  // A driver and a data source exclude each other: "DSN=Sales;UID=a" with driver X chosen becomes
  // a Driver=X entry followed by UID=a.
  m_items.removeIf([](const AdoConnectionItem &item) {
    return item.key.compare(DataSourceKey, Qt::CaseInsensitive) == 0 ||
           item.key.compare(u"FILEDSN"_s, Qt::CaseInsensitive) == 0;
  });
  const QString name = m_cboDrivers->currentData().toString();
  bool found = false;
  // Every Driver entry, in any case, gets the new name; when there is none, one is put first.
  for (AdoConnectionItem &item : m_items)
    if (item.key.compare(DriverKey, Qt::CaseInsensitive) == 0) {
      item.value = name;
      found = true;
    }
  if (!found)
    m_items.prepend({DriverKey, name});
  ShowItems(true, true);
}

void TfrmConnectionString::DataSourceChosen()
{
  if (m_cboDataSources->currentIndex() < 0)
    return;
  // Only Driver is removed here; a FILEDSN entry stays.
  m_items.removeIf(
      [](const AdoConnectionItem &item) { return item.key.compare(DriverKey, Qt::CaseInsensitive) == 0; });
  const QString name = m_cboDataSources->currentData().toString();
  bool found = false;
  for (AdoConnectionItem &item : m_items)
    if (item.key.compare(DataSourceKey, Qt::CaseInsensitive) == 0) {
      item.value = name;
      found = true;
    }
  if (!found)
    m_items.prepend({DataSourceKey, name});
  ShowItems(true, true);
}

void TfrmConnectionString::TableEdited()
{
  if (m_updating)
    return;
  QList<AdoConnectionItem> items;
  for (int row = 0; row < m_table->rowCount(); ++row) {
    const QTableWidgetItem *name = m_table->item(row, colName);
    const QTableWidgetItem *value = m_table->item(row, colValue);
    // Names are trimmed, and rows with no name are left out of m_items while they stay in the
    // table.
    const QString key = name ? name->text().trimmed() : QString();
    if (!key.isEmpty())
      items.append({key, value ? value->text() : QString()});
  }
  m_items = items;
  // Only the text is repainted, so the row being typed into is not rebuilt.
  ShowItems(false, true);
}

void TfrmConnectionString::TextEdited()
{
  if (m_updating)
    return;
  // The text shows masks where passwords are: they stand for the values held.
  m_items = RestorePasswords(AdoParseConnectionString(m_text->toPlainText()), m_items);
  // Only the table is repainted; rewriting the text being typed would move its cursor.
  ShowItems(true, false);
}

void TfrmConnectionString::ShowItems(bool table, bool text)
{
  // The repaint fires itemChanged and textChanged, and this flag makes TableEdited, TextEdited and
  // the focus filter ignore them.
  m_updating = true;
  if (table) {
    // Rows being typed (no name yet) stay where they are.
    int blankRows = 0;
    for (int row = 0; row < m_table->rowCount(); ++row) {
      const QTableWidgetItem *name = m_table->item(row, colName);
      if (!name || name->text().trimmed().isEmpty())
        ++blankRows;
    }
    m_table->setRowCount(0);
    for (const AdoConnectionItem &item : std::as_const(m_items)) {
      const int row = m_table->rowCount();
      m_table->insertRow(row);
      m_table->setItem(row, colName, new QTableWidgetItem(item.key));
      m_table->setItem(row, colValue, new QTableWidgetItem(item.value));
    }
    // Blank rows come back after all the named rows, keeping their count.
    for (int i = 0; i < blankRows; ++i) {
      const int row = m_table->rowCount();
      m_table->insertRow(row);
      m_table->setItem(row, colName, new QTableWidgetItem);
      m_table->setItem(row, colValue, new QTableWidgetItem);
    }
  }
  if (text)
    m_text->setPlainText(MaskPasswords(ConnectionString()));
  ShowSource();
  m_updating = false;
  // Runs after the flag is cleared so that the buttons reflect the new m_items.
  SetState();
}

void TfrmConnectionString::ShowSource()
{
  const QString driver = AdoConnectionItemValue(m_items, DriverKey);
  const QString source = AdoConnectionItemValue(m_items, DataSourceKey);
  // A driver the string names but this machine lacks is listed, marked.
  for (int i = m_cboDrivers->count() - 1; i >= m_drivers.size(); --i)
    m_cboDrivers->removeItem(i);
  // MatchFixedString finds the name without regard to case: "driver=foo" selects an installed
  // "Foo".
  int index = driver.isEmpty() ? -1 : m_cboDrivers->findData(driver, Qt::UserRole, Qt::MatchFixedString);
  if (!driver.isEmpty() && index < 0) {
    m_cboDrivers->addItem(u"%1 (not installed)"_s.arg(driver), driver);
    index = m_cboDrivers->count() - 1;
  }
  m_cboDrivers->setCurrentIndex(index);
  m_cboDataSources->setCurrentIndex(
      source.isEmpty() ? -1 : m_cboDataSources->findData(source, Qt::UserRole, Qt::MatchFixedString));
  // The data source radio is checked only when there is no driver and that choice is enabled; with
  // neither named, the radio buttons are left as they were.
  if (!source.isEmpty() && driver.isEmpty() && m_rbDataSource->isEnabled())
    m_rbDataSource->setChecked(true);
  else if (!driver.isEmpty())
    m_rbDriver->setChecked(true);
}

void TfrmConnectionString::SetState()
{
  // OK and Test need at least one item; Remove needs a current row.
  const bool any = !m_items.isEmpty();
  m_btnOK->setEnabled(any);
  m_btnTest->setEnabled(any);
  m_btnRemove->setEnabled(m_table->currentRow() >= 0);
}

// Returns the first problem found, in this order; an empty result lets OK and Test go on.
QString TfrmConnectionString::Problem() const
{
  for (const AdoConnectionItem &item : m_items)
    if (!IsValidConnectionKey(item.key))
      return u"'%1' cannot be an attribute name: it may not hold ';', '=', '{' or '}'."_s.arg(item.key);
  // An empty database would make a file-based driver create one named after
  // the whole connection string in the working folder.
  for (const AdoConnectionItem &item : m_items)
    if (item.key.trimmed().compare(u"Database"_s, Qt::CaseInsensitive) == 0 && item.value.trimmed().isEmpty())
      return u"'%1' is empty: name the database."_s.arg(item.key.trimmed());
  return MissingDriverOrDataSource(ConnectionString());
}

void TfrmConnectionString::btnAddClick()
{
  const int row = m_table->rowCount();
  // The new cells are empty, so no itemChanged is turned into an edit; the row only joins m_items
  // once it has a name.
  m_updating = true;
  m_table->insertRow(row);
  m_table->setItem(row, colName, new QTableWidgetItem);
  m_table->setItem(row, colValue, new QTableWidgetItem);
  m_updating = false;
  m_table->setCurrentCell(row, colName);
  m_table->editItem(m_table->item(row, colName));
  SetState();
}

void TfrmConnectionString::btnRemoveClick()
{
  const int row = m_table->currentRow();
  if (row < 0)
    return;
  m_table->removeRow(row);
  // Rebuilds m_items from the rows that remain.
  TableEdited();
}

void TfrmConnectionString::btnTestConnectionClick()
{
  // Returns when the button is disabled, for example while there are no items.
  if (!m_btnTest->isEnabled())
    return;
  if (const QString problem = Problem(); !problem.isEmpty()) {
    TcPrompt::Message(problem, TcPrompt::CaptionError, TePromptIcon::Error, this);
    return;
  }
  TestConnectionString(this, ConnectionString(), m_testSteps);
}

void TfrmConnectionString::btnOKClick()
{
  if (!m_btnOK->isEnabled())
    return;
  // OK is the default button, so pressing Enter also checks for problems here before the dialog
  // closes.
  if (const QString problem = Problem(); !problem.isEmpty()) {
    TcPrompt::Message(problem, TcPrompt::CaptionError, TePromptIcon::Error, this);
    return;
  }
  accept();
}

QString PromptConnectionString(QWidget *parent, const QString &connectionString,
                               const TsConnectionTest &testSteps)
{
  TfrmConnectionString dialog(parent);
  dialog.SetConnectionString(connectionString);
  dialog.SetConnectionTest(testSteps);
  // Cancelling returns the string that was passed in, unchanged.
  return dialog.exec() == QDialog::Accepted ? dialog.ConnectionString() : connectionString;
}
