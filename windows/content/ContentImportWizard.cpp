/*
 * Runs a four-page wizard that imports an export file: file and options, object choice, review of
 * creation scripts, then the import. m_import reads the file when one is picked or when Next
 * leaves page 0 with a name not yet read; m_readFileName records which file it holds. Choices live
 * in each TcImport's flags: eifChosen is set by the chooser's OnMoved and eifCreate by
 * TfrmDataImportEdit. Pages 1 and 2 rebuild their lists from these flags each time they are
 * entered. After confirmation, ImportProcess runs m_import.Run once with hooks that fill
 * lvImported, then marks failures, writes the log and reports.
 */
#include "windows/content/ContentImportWizard.h"

#include "engine/instances/Data.h"
#include "ui/FormSet.h"
#include "ui/Prompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString ExportFilter = u"Export Files (*.export);;All Files (*.*)"_s;

// One header per page, indexed by page number; GoToPage checks that the index is in 0..3 before
// reading it.
const char16_t *const HeaderTexts[] = {
    u"Select a file and import process parameters.",
    u"Select one or more import file objects to be imported.",
    u"Verify and edit database creation scripts for objects that are about to be created.",
    u"Export file content is about to be imported into the database. Follow the import progress as content "
    u"is "
    u"read export file and inserted into the database.",
};

QLabel *PlainLabel(const QString &text, QWidget *parent)
{
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

// The two pictures of the "Create" column: an empty box, and a ticked one.
QIcon CreateImage(bool ticked)
{
  // A 16×16 transparent pixmap with an 11-pixel box at (2,2). The tick is drawn inside the box
  // only when ticked.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::darkGray, 1));
  painter.drawRect(2, 2, 11, 11);
  if (ticked) {
    painter.setPen(QPen(Qt::darkGreen, 2));
    painter.drawPolyline(QPolygon({QPoint(4, 8), QPoint(7, 11), QPoint(12, 4)}));
  }
  return QIcon(pixmap);
}

// The tree items of the "Create" list sort by name, characters by code.
class TcObjectLine final : public QTreeWidgetItem
{
public:
  using QTreeWidgetItem::QTreeWidgetItem;
  // Compares the name column as QString, by UTF-16 code unit and not by locale, so "Zeta" sorts
  // before "alpha".
  bool operator<(const QTreeWidgetItem &other) const override { return text(1) < other.text(1); }
};

} // namespace

// ---------------------------------------------------------------- the edit dialog

TfrmDataImportEdit::TfrmDataImportEdit(TcImport *item, QWidget *parent) : QDialog(parent), Item(item)
{
  setWindowTitle(u"Data Import Object Properties"_s);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(PlainLabel(u"Object Name"_s, this));
  m_name = new QLineEdit(item->Name(), this);
  m_name->setReadOnly(true);
  layout->addWidget(m_name);
  // The caption becomes "Recreate" when the object already exists (eifExists).
  btnCreateObject =
      new QCheckBox((item->Flags & eifExists) ? u"Recreate Object"_s : u"Create Object"_s, this);
  btnCreateObject->setObjectName(u"btnCreateObject"_s);
  btnCreateObject->setChecked(item->Flags & eifCreate);
  layout->addWidget(btnCreateObject);
  m_scriptLabel = PlainLabel(u"Creation Script"_s, this);
  layout->addWidget(m_scriptLabel);
  m_script = new QPlainTextEdit(item->CreationScript, this);
  // The baseline is the text read back from the editor, not CreationScript itself, so an untouched
  // script compares equal in btnOKClick.
  m_loadedScript = m_script->toPlainText();
  m_script->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(m_script, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  m_ok = new QPushButton(u"&OK"_s, this);
  m_ok->setDefault(true);
  auto *cancel = new QPushButton(u"&Cancel"_s, this);
  auto *help = new QPushButton(u"&Help"_s, this);
  help->setEnabled(false);
  for (QPushButton *button : {m_ok, cancel, help})
    buttons->addWidget(button);
  layout->addLayout(buttons);
  connect(m_ok, &QPushButton::clicked, this, &TfrmDataImportEdit::btnOKClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnCreateObject, &QCheckBox::clicked, this, &TfrmDataImportEdit::btnCreateObjectClick);
  // Syncs the script's enabled state with the checkbox's initial value.
  btnCreateObjectClick();
  resize(520, 380);
}

void TfrmDataImportEdit::btnOKClick()
{
  // The editor gives line breaks back as LF: a script the user left alone
  // keeps the values it carries exactly.
  if (m_script->toPlainText() != m_loadedScript)
    Item->CreationScript = m_script->toPlainText();
  // Clearing uses the complement of eifCreate as a quint8 mask, removing only that bit and keeping
  // eifChosen and the others.
  if (btnCreateObject->isChecked())
    Item->Flags |= eifCreate;
  else
    Item->Flags &= quint8(~eifCreate);
  // The item is changed only here, so Cancel leaves the script and flags as they were.
  accept();
}

void TfrmDataImportEdit::btnCreateObjectClick()
{
  // The script and its label are editable only while the object is to be created.
  m_script->setEnabled(btnCreateObject->isChecked());
  m_scriptLabel->setEnabled(btnCreateObject->isChecked());
}

// ---------------------------------------------------------------- the wizard

TfrmDataImport::TfrmDataImport(QWidget *parent)
    : TcContentWizard(u"Import Content"_s, u"Import Database Content"_s, parent),
      m_logFileName(TcContentImport::DefaultLogFileName(QDateTime::currentDateTime()))
{
  setAttribute(Qt::WA_DeleteOnClose);

  // Step 1: file and options.
  auto *filePage = new QWidget(this);
  filePage->setObjectName(u"tbsFileName"_s);
  auto *fileLayout = new QGridLayout(filePage);
  fileLayout->addWidget(PlainLabel(u"Select a file, and indicate process preferences"_s, filePage), 0, 0, 1,
                        3);
  fileLayout->addWidget(PlainLabel(u"File Name:"_s, filePage), 1, 0);
  edtFileName = new QLineEdit(filePage);
  edtFileName->setObjectName(u"edtFileName"_s);
  fileLayout->addWidget(edtFileName, 1, 1);
  auto *browse = new QPushButton(u"..."_s, filePage);
  browse->setObjectName(u"btnFileName"_s);
  browse->setFixedWidth(30);
  fileLayout->addWidget(browse, 1, 2);
  fileLayout->addWidget(
      PlainLabel(u"Import options: adjust parameters to expedite the import process."_s, filePage), 2, 0, 1,
      3);
  fileLayout->addWidget(PlainLabel(u"Commit transactions every :"_s, filePage), 3, 0);
  auto *commitRow = new QHBoxLayout;
  // The edit holds the commit interval passed to Run as text. Its default of 100 matches the spin
  // box.
  edtCommitPoint = new QLineEdit(u"100"_s, filePage);
  edtCommitPoint->setObjectName(u"edtCommitPoint"_s);
  // Only digits are accepted, but an empty field is allowed; CanProceed then disables Next.
  edtCommitPoint->setValidator(
      new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), edtCommitPoint));
  edtCommitPoint->setMaximumWidth(80);
  commitRow->addWidget(edtCommitPoint);
  // The 10..10000 range limits only the arrows; numbers typed into the edit are not clamped to it.
  udCommitPoint = new QSpinBox(filePage);
  udCommitPoint->setRange(10, 10000);
  udCommitPoint->setValue(100);
  // Only its arrows are used; the edit holds the number.
  udCommitPoint->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  udCommitPoint->setFixedWidth(20);
  commitRow->addWidget(udCommitPoint);
  commitRow->addWidget(PlainLabel(u"records"_s, filePage));
  commitRow->addStretch(1);
  fileLayout->addLayout(commitRow, 3, 1, 1, 2);
  fileLayout->addWidget(PlainLabel(u"Missing Objects:"_s, filePage), 4, 0);
  btnCreateObjects = new QCheckBox(u"Create Missing Database Objects"_s, filePage);
  btnCreateObjects->setObjectName(u"btnCreateObjects"_s);
  fileLayout->addWidget(btnCreateObjects, 4, 1, 1, 2);
  fileLayout->addWidget(PlainLabel(u"Content import actions will be logged to a file."_s, filePage), 5, 0, 1,
                        3);
  fileLayout->addWidget(PlainLabel(u"Log File Name:"_s, filePage), 6, 0);
  // The log name is fixed at construction from the current time. The same name is later used by
  // WriteLog.
  auto *logName = PlainLabel(m_logFileName, filePage);
  logName->setObjectName(u"lblLogFileName"_s);
  fileLayout->addWidget(logName, 6, 1, 1, 2);
  fileLayout->setRowStretch(7, 1);
  AddPage(filePage);

  // Step 2: objects.
  auto *objectsPage = new QWidget(this);
  objectsPage->setObjectName(u"tbsObjects"_s);
  auto *objectsLayout = new QVBoxLayout(objectsPage);
  objectsLayout->addWidget(
      PlainLabel(u"Select the objects to import from the Export Data file."_s, objectsPage));
  m_chooser = new TcObjectChooser(u"Object Pool"_s, u"Object Selection"_s, objectsPage);
  objectsLayout->addWidget(m_chooser, 1);
  AddPage(objectsPage);

  // Step 3: creation scripts.
  auto *renamePage = new QWidget(this);
  renamePage->setObjectName(u"tbsRename"_s);
  auto *renameLayout = new QVBoxLayout(renamePage);
  renameLayout->addWidget(
      PlainLabel(u"Revise object creation scripts. Checked items will be created."_s, renamePage));
  lvObjects = new QTreeWidget(renamePage);
  lvObjects->setObjectName(u"lvObjects"_s);
  lvObjects->setRootIsDecorated(false);
  lvObjects->setHeaderLabels({u"Create"_s, u"Object"_s, u"#Rows"_s});
  lvObjects->setColumnWidth(0, 50);
  lvObjects->setColumnWidth(1, 300);
  lvObjects->setSelectionBehavior(QAbstractItemView::SelectRows);
  renameLayout->addWidget(lvObjects, 1);
  auto *editRow = new QHBoxLayout;
  editRow->addStretch(1);
  m_edit = new QPushButton(u"&Edit"_s, renamePage);
  editRow->addWidget(m_edit);
  renameLayout->addLayout(editRow);
  AddPage(renamePage);

  // Step 4: the import.
  auto *importPage = new QWidget(this);
  importPage->setObjectName(u"tbsImport"_s);
  auto *importLayout = new QVBoxLayout(importPage);
  importLayout->addWidget(PlainLabel(u"Objects to be Exported:"_s, importPage));
  lblObjectInProgress = PlainLabel(QString(), importPage);
  lblObjectInProgress->setObjectName(u"lblObjectInProgress"_s);
  importLayout->addWidget(lblObjectInProgress);
  barProgress = new QProgressBar(importPage);
  barProgress->setObjectName(u"barProgress"_s);
  importLayout->addWidget(barProgress);
  lvImported = new QTreeWidget(importPage);
  lvImported->setObjectName(u"lvImported"_s);
  lvImported->setRootIsDecorated(false);
  // "Failures" counts what went wrong for the object (statements, rows).
  lvImported->setHeaderLabels({u" "_s, u"Objects"_s, u"# Rows"_s, u"Imported"_s, u"Failures"_s});
  lvImported->setColumnWidth(0, 30);
  lvImported->setColumnWidth(1, 250);
  importLayout->addWidget(lvImported, 1);
  importLayout->addWidget(PlainLabel(u"Database content is being imported."_s, importPage));
  AddPage(importPage);

  connect(NextButton(), &QPushButton::clicked, this, &TfrmDataImport::btnNextClick);
  connect(PreviousButton(), &QPushButton::clicked, this, &TfrmDataImport::btnPreviousClick);
  connect(CancelButton(), &QPushButton::clicked, this, &QDialog::reject);
  connect(browse, &QPushButton::clicked, this, &TfrmDataImport::btnFileNameClick);
  connect(edtFileName, &QLineEdit::textChanged, this, &TfrmDataImport::SetState);
  connect(edtCommitPoint, &QLineEdit::textChanged, this, &TfrmDataImport::SetState);
  // Arrow steps overwrite the edit, but typing does not update the spin box. After typing 500, the
  // up arrow gives 101.
  connect(udCommitPoint, &QSpinBox::valueChanged, this,
          [this](int value) { edtCommitPoint->setText(QString::number(value)); });
  connect(btnCreateObjects, &QCheckBox::toggled, this, &TfrmDataImport::SetState);
  connect(lvObjects, &QTreeWidget::itemSelectionChanged, this, &TfrmDataImport::SetState);
  // A double click opens the same editor as the Edit button.
  connect(lvObjects, &QTreeWidget::itemDoubleClicked, this, &TfrmDataImport::btnStep3EditClick);
  connect(m_edit, &QPushButton::clicked, this, &TfrmDataImport::btnStep3EditClick);
  m_chooser->OnChanged = [this] { SetState(); };
  // The choice is stored in the item's eifChosen flag, so it survives tbsObjectsShow rebuilding
  // both lists. An index with no item is ignored.
  m_chooser->OnMoved = [this](int index, bool selected) {
    if (TcImport *item = m_import.Import(index)) {
      if (selected)
        item->Flags |= eifChosen;
      else
        item->Flags &= quint8(~eifChosen);
    }
  };
}

void TfrmDataImport::showEvent(QShowEvent *event)
{
  TcContentWizard::showEvent(event);
  if (m_shown)
    return;
  // Only the first show resets the wizard to page 0.
  m_shown = true;
  GoToPage(0);
  edtFileName->setFocus();
}

int TfrmDataImport::CurrentPage() const
{
  return Pages()->currentIndex();
}

void TfrmDataImport::GoToPage(int index)
{
  if (index < 0 || index > 3)
    return;
  if (index == 3) {
    QPointer<TfrmDataImport> guard(this);
    QApplication::processEvents();
    // The guard covers the window being deleted by an event flushed just before the prompt.
    if (!guard)
      return;
    QString question = u"Proceed to import?"_s;
    // Dropping loses the rows of an existing object: say which.
    const QStringList dropped = m_import.ObjectsToDrop(btnCreateObjects->isChecked());
    if (!dropped.isEmpty())
      question += u"\n\nThese existing objects will be dropped and created again, losing their rows:\n"_s +
                  dropped.join(u'\n');
    const TePromptAnswer answer =
        TcPrompt::Ask(question, TcPrompt::CaptionInformation, TePromptButtons::YesNoCancel,
                      TePromptIcon::Information, this);
    // No stays on the current page; Cancel, or any other answer, closes the wizard.
    if (answer == TePromptAnswer::No)
      return;
    if (answer != TePromptAnswer::Yes) {
      reject();
      return;
    }
  }
  Pages()->setCurrentIndex(index);
  ShowHeader(index, QString::fromUtf16(HeaderTexts[index]));
  NextButton()->setVisible(index != 3);
  PreviousButton()->setVisible(index != 3);
  // Pages 1 and 2 are rebuilt from the flags on every entry, so edits made after going back are
  // picked up.
  if (index == 1)
    tbsObjectsShow();
  if (index == 2)
    tbsRenameShow();
  // SetState runs after the rebuild so Next and Edit reflect the new lists.
  SetState();
  if (index == 3)
    ImportProcess();
}

void TfrmDataImport::btnNextClick()
{
  const int page = CurrentPage();
  // Repeats, with a message, the conditions under which CanProceed disables Next.
  if (page == 1 && m_chooser->Selection()->count() == 0) {
    TcPrompt::Message(u"Please select one or more objects before proceeding to the next page."_s,
                      TcPrompt::CaptionInformation, TePromptIcon::Information, this);
    return;
  }
  if (page == 0 && edtFileName->text().isEmpty()) {
    TcPrompt::Message(u"Please enter a file name before proceeding to the next page."_s,
                      TcPrompt::CaptionInformation, TePromptIcon::Information, this);
    return;
  }
  // A name typed rather than picked is read now: the next step lists its
  // objects, never an empty pool.
  if (page == 0 && edtFileName->text() != m_readFileName) {
    const QString name = edtFileName->text();
    // A missing file gets its own message. m_readFileName changes only after a successful read, so
    // a failed name is read again on the next click.
    if (!QFileInfo::exists(name)) {
      TcPrompt::Message(u"The file '%1' does not exist."_s.arg(name), TcPrompt::CaptionError,
                        TePromptIcon::Warning, this);
      return;
    }
    if (!ReadExportFile(name))
      return;
    m_readFileName = name;
  }
  if (page < 3)
    GoToPage(page + 1);
}

void TfrmDataImport::btnPreviousClick()
{
  if (CurrentPage() > 0)
    GoToPage(CurrentPage() - 1);
}

bool TfrmDataImport::CanProceed() const
{
  // Every page needs a file name and a commit interval. From page 1 on, at least one item must
  // also carry eifChosen; on page 0, nothing is checked about the file's content.
  if (edtFileName->text().isEmpty() || edtCommitPoint->text().isEmpty())
    return false;
  if (CurrentPage() >= 1) {
    for (int i = 0; i < m_import.Imports().GetCount(); ++i)
      if (m_import.Import(i)->Flags & eifChosen)
        return true;
    return false;
  }
  return true;
}

void TfrmDataImport::SetState()
{
  m_chooser->UpdateButtons();
  NextButton()->setEnabled(CanProceed());
  PreviousButton()->setEnabled(CurrentPage() > 0);
  // Edit works only on the scripts page, with a row selected.
  m_edit->setEnabled(CurrentPage() == 2 && !lvObjects->selectedItems().isEmpty());
}

void TfrmDataImport::btnFileNameClick()
{
  const QString name = TcPrompt::OpenFileName(u"Open"_s, edtFileName->text(), ExportFilter, this);
  // A cancelled dialog or a failed read clears both the edit and m_readFileName, even if a file
  // was read before, so Next must read again.
  if (!name.isEmpty() && ReadExportFile(name)) {
    m_readFileName = name;
    edtFileName->setText(name);
  } else {
    m_readFileName.clear();
    edtFileName->clear();
  }
  SetState();
}

bool TfrmDataImport::ReadExportFile(const QString &fileName)
{
  TcBusyCursor busy;
  QString error;
  if (m_import.ReadExportFile(fileName, &error))
    return true;
  // The busy cursor is released before any message box so the user sees a normal cursor.
  busy.Release();
  // A failure with no error text returns false without a message.
  if (error.isEmpty())
    return false;
  // Only a file that cannot be opened may be held by another program; a
  // foreign or damaged one says what it is.
  const QString message =
      m_import.ReadFailure() == TcContentImport::erfUnreadable
          ? u"'%1' could not be opened. Please check that this file is not opened into an other application.\n\n%2"_s
                .arg(fileName, error)
          : u"'%1' cannot be imported.\n\n%2"_s.arg(fileName, error);
  TcPrompt::Message(message, TcPrompt::CaptionError, TePromptIcon::Warning, this);
  return false;
}

void TfrmDataImport::tbsObjectsShow()
{
  m_chooser->Pool()->clear();
  m_chooser->Selection()->clear();
  // Each item goes to Selection or Pool by its eifChosen flag, carrying its index in m_import.
  for (int i = 0; i < m_import.Imports().GetCount(); ++i) {
    const TcImport *item = m_import.Import(i);
    ((item->Flags & eifChosen) ? m_chooser->Selection() : m_chooser->Pool())
        ->addItem(TcObjectChooser::NewItem(item->Name(), i));
  }
}

void TfrmDataImport::ShowCreateImage(QTreeWidgetItem *line, const TcImport *item)
{
  // The icon shows whether eifCreate is set; btnStep3EditClick refreshes it after editing.
  line->setIcon(0, CreateImage(item->Flags & eifCreate));
}

void TfrmDataImport::tbsRenameShow()
{
  lvObjects->clear();
  for (int i = 0; i < m_import.Imports().GetCount(); ++i) {
    const TcImport *item = m_import.Import(i);
    // Only chosen items are listed. The row count is shown only for items flagged as having data.
    if (!(item->Flags & eifChosen))
      continue;
    auto *line = new TcObjectLine(
        lvObjects,
        {QString(), item->Name(), (item->Flags & eifHasData) ? QString::number(item->RowCount) : QString()});
    line->setData(0, Qt::UserRole, i);
    ShowCreateImage(line, item);
  }
  // Sorting uses TcObjectLine's operator<, so rows follow the name column. The UserRole data keeps
  // each row's index into m_import.
  lvObjects->sortItems(1, Qt::AscendingOrder);
}

void TfrmDataImport::btnStep3EditClick()
{
  QTreeWidgetItem *line = lvObjects->currentItem();
  // Ignored outside the scripts page and when no row is current, for example on a double click
  // reaching it late.
  if (!line || CurrentPage() != 2)
    return;
  TcImport *item = m_import.Import(line->data(0, Qt::UserRole).toInt());
  if (!item)
    return;
  QPointer<TfrmDataImport> guard(this);
  TfrmDataImportEdit dialog(item, this);
  dialog.exec();
  // exec runs its own event loop, so the window may be gone when the dialog returns.
  if (guard)
    ShowCreateImage(line, item);
}

void TfrmDataImport::ImportProcess()
{
  // The import runs at most once per wizard; afterwards the navigation buttons are hidden.
  if (m_imported)
    return;
  m_imported = true;
  QPointer<TfrmDataImport> guard(this);
  lvImported->clear();
  // Maps each item to its result row so DataDone and the failure pass after Run update the right
  // row.
  QHash<const TcImport *, QTreeWidgetItem *> lines;
  TcContentImport::Hooks hooks;
  // Pumps events during Run; the other hooks check the guard because a pump may delete the window.
  hooks.ProcessEvents = [&] { QApplication::processEvents(); };
  hooks.ObjectInProgress = [&](const QString &name) {
    if (guard)
      lblObjectInProgress->setText(name);
  };
  hooks.Progress = [&](int position, int maximum) {
    if (!guard)
      return;
    // A maximum of 0 would make the bar a busy indicator, so it is raised to 1: range 0..1.
    barProgress->setRange(0, qMax(1, maximum));
    barProgress->setValue(position);
  };
  hooks.DataStarted = [&](TcImport *item) {
    if (!guard)
      return;
    auto *line = new QTreeWidgetItem(lvImported,
                                     {QString(), item->Name(), QString::number(item->RowCount), QString()});
    lines.insert(item, line);
    lvImported->scrollToItem(line);
    lvImported->setCurrentItem(line);
  };
  // Writes to the current row, which DataStarted has just made the new object's row.
  hooks.RowsImported = [&](int rows) {
    if (guard && lvImported->currentItem())
      lvImported->currentItem()->setText(3, QString::number(rows));
  };
  hooks.DataDone = [&](TcImport *item) {
    if (!guard)
      return;
    if (QTreeWidgetItem *line = lines.value(item)) {
      line->setText(3, QString::number(item->RowsInserted));
      line->setText(4, QString::number(item->Errors));
    }
  };

  QString error;
  TcBusyCursor busy;
  // Run reopens the file by the name in the edit and takes the commit interval as typed.
  const bool success =
      m_import.Run(edtFileName->text(), edtCommitPoint->text(), btnCreateObjects->isChecked(), hooks, &error);
  busy.Release();
  if (!guard)
    return;
  OfferClose();
  NextButton()->hide();
  PreviousButton()->hide();
  // Any error from Run stops here with the could-not-open message; no icons or log follow.
  if (!error.isEmpty()) {
    TcPrompt::Message(
        u"'%1' could not be opened. Please check that this file is not opened into an other application."_s
            .arg(edtFileName->text()),
        TcPrompt::CaptionError, TePromptIcon::Warning, this);
    return;
  }
  // Objects whose creation failed have no data line yet: list them too.
  for (int i = 0; i < m_import.Imports().GetCount(); ++i) {
    TcImport *item = m_import.Import(i);
    // Only chosen items with errors and no row yet are added, so no object is listed twice.
    if ((item->Flags & eifChosen) && item->Errors > 0 && !lines.contains(item)) {
      auto *line = new QTreeWidgetItem(lvImported,
                                       {QString(), item->Name(), QString::number(item->RowCount),
                                        QString::number(item->RowsInserted), QString::number(item->Errors)});
      lines.insert(item, line);
    }
  }
  for (auto it = lines.begin(); it != lines.end(); ++it) {
    const int errors = it.key()->Errors;
    // Objects with one error get an information icon and those with more get a warning icon;
    // objects with none stay unmarked.
    if (errors > 0)
      it.value()->setIcon(0, style()->standardIcon(errors == 1 ? QStyle::SP_MessageBoxInformation
                                                               : QStyle::SP_MessageBoxWarning));
  }
  QString logError;
  // The log is written after the list is complete; a failure to write it is reported in the final
  // message.
  const bool logWritten = m_import.WriteLog(m_logFileName, &logError);
  const int failed = m_import.FailedObjects();
  // The icon is Information only when the import succeeded and the log was written; otherwise it
  // is Warning.
  QString message = success ? u"Import was Successful."_s
                            : u"Import presented warning and/or errors. Check log file for details."_s;
  if (failed > 0)
    message += u"\n\n%1 object(s) failed."_s.arg(failed);
  if (!logWritten)
    message += u"\n\nThe log file \"%1\" could not be written: %2"_s.arg(m_logFileName, logError);
  TcPrompt::Message(message, TcPrompt::CaptionInformation,
                    success && logWritten ? TePromptIcon::Information : TePromptIcon::Warning, this);
}
