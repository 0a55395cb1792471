/*
 * Runs a three-page wizard that exports database content: pick objects, name a target file, then
 * export. The pool is filled on first show from ExportableInstances, and each chooser item carries
 * its index into m_instances. ShowPage asks for confirmation before the last page, lists the
 * selection in lvExport, and then calls ExportProcess. ExportProcess builds one TcExportEntry per
 * list row and runs TcContentExport, whose hooks update the list and progress bar and pump events.
 * m_exporting and m_cancelRequested let reject turn Cancel into a stop request, and QPointer
 * guards check the window still exists after each event pump.
 */
#include "windows/content/ContentExportWizard.h"

#include "engine/instances/ContentExport.h"
#include "engine/instances/Data.h"
#include "engine/running/Connection.h"
#include "ui/Prompt.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString ExportFilter = u"Export Files (*.export);;All Files (*.*)"_s;

// One entry per page, indexed by page number: the header text and the caption of the Next button.
// ShowPage reads Steps[index] only after checking that index is in 0..2.
const struct
{
  const char16_t *Header;
  const char16_t *Next;
} Steps[] = {
    {u"Select one or more database objects to be exported.", u"&Next"},
    {u"Select a name for the target export file.", u"&Export"},
    {u"Database content is about to be exported. Follow the export progress as content is sent to the export "
     u"file.",
     u"&Next"},
};

// Plain text format keeps object names and messages from being read as rich text.
QLabel *PlainLabel(const QString &text, QWidget *parent)
{
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

} // namespace

TfrmDataExport::TfrmDataExport(QWidget *parent)
    : TcContentWizard(u"Export Content"_s, u"Export Database Content"_s, parent)
{
  // The window can be destroyed while events are pumped during the confirmation or the export,
  // which is why ShowPage and ExportProcess hold QPointer guards.
  setAttribute(Qt::WA_DeleteOnClose);

  auto *objects = new QWidget(this);
  objects->setObjectName(u"tbsObjects"_s);
  auto *objectsLayout = new QVBoxLayout(objects);
  objectsLayout->addWidget(PlainLabel(u"Object Selection:"_s, objects));
  objectsLayout->addWidget(PlainLabel(u"Select the database objects to export data from."_s, objects));
  m_chooser = new TcObjectChooser(u"Object Pool:"_s, QString(), objects);
  objectsLayout->addWidget(m_chooser, 1);
  AddPage(objects);

  auto *fileName = new QWidget(this);
  fileName->setObjectName(u"tbsFileName"_s);
  auto *fileLayout = new QVBoxLayout(fileName);
  fileLayout->addWidget(PlainLabel(u"File Name:"_s, fileName));
  auto *fileRow = new QHBoxLayout;
  edtFileName = new QLineEdit(fileName);
  edtFileName->setObjectName(u"edtFileName"_s);
  fileRow->addWidget(edtFileName, 1);
  auto *browse = new QPushButton(u"..."_s, fileName);
  browse->setObjectName(u"btnFileName"_s);
  browse->setFixedWidth(30);
  fileRow->addWidget(browse);
  fileLayout->addLayout(fileRow);
  fileLayout->addWidget(PlainLabel(u"Enter a file name for the export file."_s, fileName));
  fileLayout->addStretch(1);
  AddPage(fileName);

  auto *exportPage = new QWidget(this);
  exportPage->setObjectName(u"tbsExport"_s);
  auto *exportLayout = new QVBoxLayout(exportPage);
  exportLayout->addWidget(PlainLabel(u"Objects to be Exported:"_s, exportPage));
  lvExport = new QTreeWidget(exportPage);
  lvExport->setObjectName(u"lvExport"_s);
  lvExport->setRootIsDecorated(false);
  // "Result" tells a failed object from one written whole.
  lvExport->setHeaderLabels({u"Object"_s, u"# Rows"_s, u"Result"_s});
  lvExport->setColumnWidth(0, 250);
  lvExport->setColumnWidth(1, 80);
  exportLayout->addWidget(lvExport, 1);
  exportLayout->addWidget(PlainLabel(u"Database content is being exported."_s, exportPage));
  barProgress = new QProgressBar(exportPage);
  barProgress->setObjectName(u"barProgress"_s);
  exportLayout->addWidget(barProgress);
  lblObjectInProgress = PlainLabel(QString(), exportPage);
  lblObjectInProgress->setObjectName(u"lblObjectInProgress"_s);
  exportLayout->addWidget(lblObjectInProgress);
  AddPage(exportPage);

  // SetState is rerun whenever the file name or the chooser's lists change, so Next stays enabled
  // only when the current page has its input.
  connect(NextButton(), &QPushButton::clicked, this, &TfrmDataExport::btnNextClick);
  connect(PreviousButton(), &QPushButton::clicked, this, &TfrmDataExport::btnPreviousClick);
  connect(CancelButton(), &QPushButton::clicked, this, &TfrmDataExport::reject);
  connect(browse, &QPushButton::clicked, this, &TfrmDataExport::btnFileNameClick);
  connect(edtFileName, &QLineEdit::textChanged, this, &TfrmDataExport::SetState);
  m_chooser->OnChanged = [this] { SetState(); };
}

void TfrmDataExport::showEvent(QShowEvent *event)
{
  TcContentWizard::showEvent(event);
  // Filling happens only on the first show, so showing the window again keeps the user's
  // selection.
  if (m_shown)
    return;
  m_shown = true;
  FillObjectPool();
  ShowPage(0);
}

void TfrmDataExport::reject()
{
  // During the export Cancel asks it to stop between batches; the window
  // closes once it has.
  if (m_exporting) {
    m_cancelRequested = true;
    return;
  }
  TcContentWizard::reject();
}

void TfrmDataExport::FillObjectPool()
{
  m_chooser->Pool()->clear();
  m_chooser->Selection()->clear();
  // Data and MetaData must already be set here. The index i given to each item is how later steps
  // find the instance again.
  m_instances = ExportableInstances(MetaData, Data);
  for (int i = 0; i < m_instances.size(); ++i)
    m_chooser->Pool()->addItem(TcObjectChooser::NewItem(m_instances[i]->GetDisplayText(), i));
  m_chooser->UpdateButtons();
}

int TfrmDataExport::CurrentPage() const
{
  return Pages()->currentIndex();
}

void TfrmDataExport::ShowPage(int index)
{
  // Out-of-range indexes are ignored, so callers can pass page + 1 or page - 1 without checking.
  if (index < 0 || index > 2)
    return;
  if (index == 2) {
    // Pending events are flushed before the prompt; the guard then checks that one of them did not
    // close and delete the window.
    QPointer<TfrmDataExport> guard(this);
    QApplication::processEvents();
    if (!guard)
      return;
    const TePromptAnswer answer =
        TcPrompt::Ask(u"Proceed to export?"_s, TcPrompt::CaptionInformation, TePromptButtons::YesNoCancel,
                      TePromptIcon::Information, this);
    // No stays on the current page; Cancel, or any other answer, closes the wizard through the
    // base reject.
    if (answer == TePromptAnswer::No)
      return;
    if (answer != TePromptAnswer::Yes) {
      TcContentWizard::reject();
      return;
    }
  }
  Pages()->setCurrentIndex(index);
  ShowHeader(index, QString::fromUtf16(Steps[index].Header));
  NextButton()->setText(QString::fromUtf16(Steps[index].Next));
  // Navigation is hidden on the export page, leaving only Cancel, which reject turns into a stop
  // request.
  NextButton()->setVisible(index != 2);
  PreviousButton()->setVisible(index != 2);
  SetState();
  if (index == 1)
    edtFileName->setFocus();
  // tbsExportShow must run first because ExportProcess builds its entries from lvExport's rows.
  if (index == 2) {
    tbsExportShow();
    ExportProcess();
  }
}

void TfrmDataExport::btnNextClick()
{
  const int page = CurrentPage();
  // Repeats the rules SetState uses to enable Next, telling the user which input is missing.
  if (page == 0 && m_chooser->Selection()->count() == 0) {
    TcPrompt::Message(u"Please select one or more objects before proceeding to the next page."_s,
                      TcPrompt::CaptionInformation, TePromptIcon::Information, this);
    return;
  }
  if (page == 1 && edtFileName->text().isEmpty()) {
    TcPrompt::Message(u"Please enter a file name before proceeding to the next page."_s,
                      TcPrompt::CaptionInformation, TePromptIcon::Information, this);
    return;
  }
  if (page < 2)
    ShowPage(page + 1);
}

void TfrmDataExport::btnPreviousClick()
{
  if (CurrentPage() > 0)
    ShowPage(CurrentPage() - 1);
}

void TfrmDataExport::SetState()
{
  m_chooser->UpdateButtons();
  const int page = CurrentPage();
  // For example, page 0 with an empty selection disables Next. Page 2 always enables it, though
  // the button is hidden there.
  NextButton()->setEnabled((page == 0 && m_chooser->Selection()->count() > 0) ||
                           (page == 1 && !edtFileName->text().isEmpty()) || page == 2);
  PreviousButton()->setEnabled(page > 0);
}

void TfrmDataExport::btnFileNameClick()
{
  const QString name = TcPrompt::SaveFileName(u"Export File"_s, edtFileName->text(), ExportFilter, this);
  if (name.isEmpty())
    return;
  // A picked name without an extension gets ".export": "data" becomes "data.export", while
  // "data.txt" is kept as it is.
  edtFileName->setText(QFileInfo(name).suffix().isEmpty() ? name + u".export"_s : name);
}

void TfrmDataExport::tbsExportShow()
{
  lvExport->clear();
  for (int row = 0; row < m_chooser->Selection()->count(); ++row) {
    const QListWidgetItem *item = m_chooser->Selection()->item(row);
    auto *line = new QTreeWidgetItem(lvExport, {item->text(), QString(), QString()});
    // The row keeps the m_instances index of the chosen item, so the export does not depend on the
    // order of the selection list.
    line->setData(0, Qt::UserRole, TcObjectChooser::ItemIndex(item));
  }
  barProgress->setValue(0);
}

void TfrmDataExport::ExportProcess()
{
  QList<TcExportEntry> entries;
  for (int row = 0; row < lvExport->topLevelItemCount(); ++row) {
    const int index = lvExport->topLevelItem(row)->data(0, Qt::UserRole).toInt();
    TcExportEntry entry;
    // An index outside m_instances yields a null Instance; the entry is still passed on with its
    // caption.
    entry.Instance = index >= 0 && index < m_instances.size() ? m_instances[index] : nullptr;
    entry.Caption = lvExport->topLevelItem(row)->text(0);
    entries << entry;
  }
  // The range is the number of objects, and ObjectStarted sets index + 1. With 3 entries, starting
  // the second shows 2 of 3.
  barProgress->setRange(0, int(entries.size()));
  QPointer<TfrmDataExport> guard(this);
  // Pumps events so the list repaints and Cancel clicks arrive during Run. It returns whether the
  // window survived the pump.
  const auto processEvents = [&] {
    QApplication::processEvents();
    return !guard.isNull();
  };

  TcContentExport::Hooks hooks;
  // Hook indexes are positions in entries, which match lvExport's rows because both were built in
  // the same loop.
  hooks.ObjectStarted = [&](int index) {
    if (!guard)
      return;
    QTreeWidgetItem *line = lvExport->topLevelItem(index);
    lblObjectInProgress->setText(line->text(0));
    barProgress->setValue(index + 1);
    lvExport->scrollToItem(line);
    processEvents();
  };
  hooks.Rows = [&](int index, int rows) {
    if (!guard)
      return;
    lvExport->topLevelItem(index)->setText(1, QString::number(rows));
    processEvents();
  };
  hooks.ObjectDone = [&](int index) {
    if (!guard)
      return;
    const TcExportEntry &entry = entries[index];
    QTreeWidgetItem *line = lvExport->topLevelItem(index);
    // An entry without data shows 0 rows.
    line->setText(1, QString::number(entry.HasData ? entry.Rows : 0));
    // simplified() folds a multi-line error into one line for the cell.
    line->setText(2, entry.Failed ? u"Failed: "_s + entry.Error.simplified() : u"Written"_s);
  };
  // Polled by the exporter; it stops when the window is gone or the user pressed Cancel.
  hooks.Cancelled = [&] { return !guard || m_cancelRequested; };

  // Setting m_exporting before Run makes reject record a stop request instead of closing. Clearing
  // m_cancelRequested keeps an earlier request from cancelling this run.
  m_exporting = true;
  m_cancelRequested = false;
  const QString fileName = edtFileName->text();
  QString error;
  TcContentExport exporter(Data, MetaData, Connection);
  const TcContentExport::TeOutcome outcome = exporter.Run(fileName, entries, hooks, &error);
  // If the window was deleted during Run, no member may be touched.
  if (!guard)
    return;
  m_exporting = false;

  // The count of failed entries is used only when the outcome is none of the specific failures
  // checked below.
  int failed = 0;
  for (const TcExportEntry &entry : entries)
    failed += entry.Failed ? 1 : 0;
  // The file, connection, all-failed and cancelled outcomes each get their own message. Otherwise
  // the message depends on whether any single object failed.
  if (outcome == TcContentExport::ecFileFailed) {
    TcPrompt::Message(
        u"The request file, \"%1\", could not be created. Please enter a different file name."_s.arg(
            fileName) +
            (error.isEmpty() ? QString() : u"\n\n"_s + error),
        TcPrompt::CaptionInformation, TePromptIcon::Information, this);
  } else if (outcome == TcContentExport::ecConnectionLost) {
    TcPrompt::Message(
        ConnectionLostMessage +
            u" The export stopped; no file was written, and \"%1\" was left as it was."_s.arg(fileName),
        TcPrompt::CaptionInformation, TePromptIcon::Warning, this);
  } else if (outcome == TcContentExport::ecAllObjectsFailed) {
    TcPrompt::Message(
        u"Every object failed; no file was written, and \"%1\" was left as it was."_s.arg(fileName),
        TcPrompt::CaptionInformation, TePromptIcon::Warning, this);
  } else if (outcome == TcContentExport::ecCancelled) {
    TcPrompt::Message(u"The export was cancelled; no file was written."_s, TcPrompt::CaptionInformation,
                      TePromptIcon::Information, this);
  } else if (failed == 0) {
    TcPrompt::Message(u"Export Complete."_s, TcPrompt::CaptionInformation, TePromptIcon::Information, this);
  } else {
    TcPrompt::Message(
        u"Export completed with errors: %1 of %2 objects failed."_s.arg(failed).arg(entries.size()),
        TcPrompt::CaptionInformation, TePromptIcon::Warning, this);
  }
  // The message box runs its own event loop, so the window may have been deleted again while it
  // was open.
  if (!guard)
    return;
  OfferClose();
  lblObjectInProgress->clear();
}
