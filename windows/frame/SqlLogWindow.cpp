/*
 * Lists the SQL log entries of one workspace in a three-column tree, with the newest entry at the
 * top, and sends the selected entry back to that workspace to run or to paste. SetFormSet switches
 * the shown workspace and rebuilds the list. UpdateLog either rebuilds the whole list (index -1)
 * or puts one new row on top, and it ignores calls for any other workspace. Each row keeps only
 * its entry's index, so RowEntry looks the entry up again in the shown workspace's list. A
 * non-spontaneous show places the window from stored preferences, and closing writes its
 * visibility and, once it has been placed, its geometry back.
 */
#include "windows/frame/SqlLogWindow.h"

#include "engine/statements/StatementList.h"
#include "foundation/PreferenceLib.h"
#include "platform/Exception.h"
#include "ui/ControlAdapters.h"
#include "ui/FormSet.h"
#include "ui/Prompt.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The number column keeps the row's entry index under this role, and RowEntry reads it back.
constexpr int EntryRole = Qt::UserRole;
// Elapsed times arrive in days. For example, 0.0000125 days times this is 1.08 seconds, which
// FormatSeconds shows as " 1.080".
constexpr double SecondsPerDay = 86400.0;

// A list row shows one line; the entry keeps its text as it is.
QString OneLine(const QString &text)
{
  // CR LF is replaced first so that it becomes one space rather than two: "a\r\nb" gives "a b".
  // The single-character forms follow.
  QString line = text;
  line.replace(QLatin1String("\r\n"), QLatin1String(" "));
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  line.replace(QLatin1Char('\r'), QLatin1Char(' '));
  return line;
}

} // namespace

TfrmSQLLog::TfrmSQLLog(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint)
{
  setObjectName(u"frmSQLLog"_s);
  setWindowTitle(u"SQL Log"_s);
  resize(199, 356);

  lvLog = new QTreeWidget(this);
  lvLog->setObjectName(u"lvLog"_s);
  lvLog->setColumnCount(3);
  lvLog->setHeaderLabels({u"#"_s, u"SQL"_s, u"Time"_s});
  lvLog->setHeaderHidden(true);
  lvLog->setRootIsDecorated(false);
  lvLog->setUniformRowHeights(true);
  lvLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvLog->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvLog->setSelectionMode(QAbstractItemView::SingleSelection);
  lvLog->setTextElideMode(Qt::ElideRight);
  // Stretching the last section is off, so the SQL column takes the spare width while Time stays
  // as wide as its contents and the number column stays at a fixed 30 pixels.
  lvLog->header()->setStretchLastSection(false);
  lvLog->header()->setSectionResizeMode(colNumber, QHeaderView::Fixed);
  lvLog->header()->setSectionResizeMode(colSQL, QHeaderView::Stretch);
  lvLog->header()->setSectionResizeMode(colTime, QHeaderView::ResizeToContents);
  lvLog->setColumnWidth(colNumber, 30);
  // The selection stays visible when the list loses the focus.
  KeepSelectionShown(lvLog);
  // Lets eventFilter turn Return and Enter in the list into Execute.
  lvLog->installEventFilter(this);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(lvLog);

  m_popup = new QMenu(this);
  m_actExecute = m_popup->addAction(u"&Execute"_s, this, &TfrmSQLLog::Execute);
  m_popup->setDefaultAction(m_actExecute);
  m_actPaste = m_popup->addAction(u"&Paste to Query"_s, this, &TfrmSQLLog::PasteToQuery);
  m_actParse = m_popup->addAction(u"P&arse"_s, this, &TfrmSQLLog::Parse);
  m_actSave = m_popup->addAction(u"&Save to File"_s);
  m_actSave->setEnabled(false);
  lvLog->setContextMenuPolicy(Qt::CustomContextMenu);
  // The enable state of the commands is set for the selected entry before the menu appears.
  connect(lvLog, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
    PopupOpening();
    m_popup->popup(lvLog->viewport()->mapToGlobal(pos));
  });
  // A double-click does the same as the menu's default Execute.
  connect(lvLog, &QTreeWidget::itemDoubleClicked, this, [this] { Execute(); });
}

TfrmSQLLog::~TfrmSQLLog() = default;

void TfrmSQLLog::SetFormSet(TcFormSet *workspace)
{
  // Nothing happens for null or for the workspace already shown, so activating another window of
  // the same workspace does not rebuild the list.
  if (!workspace || workspace == m_formSet)
    return;
  m_formSet = workspace;
  // An index of -1 asks UpdateLog for a full rebuild from this workspace's entries.
  UpdateLog(workspace, workspace->LogEntries(), -1);
}

void TfrmSQLLog::UpdateLog(TcFormSet *workspace, TcStatementList *entries, int index)
{
  // Entries of a workspace the log does not show would be sent back to the
  // shown workspace's console: they are never listed.
  if (!workspace || workspace != m_formSet)
    return;
  // Repainting is held off while many rows may be added, then turned back on once at the end.
  lvLog->setUpdatesEnabled(false);
  if (index == -1) {
    lvLog->clear();
    if (entries) {
      // The loop walks from the last entry to the first and appends each one, so the highest index
      // ends up on top: three entries list as 2, 1, 0.
      for (int i = entries->GetCount() - 1; i >= 0; --i)
        AddRow(entries, i, false);
    }
  } else if (entries && index >= 0 && index < entries->GetCount()) {
    // Only one in-range index is added, at the top; an out-of-range index adds nothing.
    AddRow(entries, index, true);
  }
  lvLog->setUpdatesEnabled(true);
}

void TfrmSQLLog::AddRow(TcStatementList *entries, int index, bool atTop)
{
  const TcStatement *entry = entries->Statement(index);
  if (!entry)
    return;
  auto *row = new QTreeWidgetItem;
  // The visible number and the EntryRole data both hold the entry's index in the list.
  row->setText(colNumber, QString::number(index));
  row->setData(colNumber, EntryRole, index);
  // The cell shows the one-line form, and the tooltip keeps the full text with its line breaks.
  row->setText(colSQL, OneLine(entry->GetSQL()));
  row->setToolTip(colSQL, entry->GetSQL());
  row->setText(colTime, FormatSeconds(entry->Elapsed()));
  row->setTextAlignment(colTime, Qt::AlignRight | Qt::AlignVCenter);
  if (atTop)
    lvLog->insertTopLevelItem(0, row);
  else
    lvLog->addTopLevelItem(row);
}

void TfrmSQLLog::ClearLog()
{
  // With no workspace, RowEntry and the commands return early, and a later SetFormSet with any
  // workspace rebuilds the list, because the pointer no longer matches.
  m_formSet = nullptr;
  lvLog->clear();
}

void TfrmSQLLog::FormSetDestroyed(TcFormSet *workspace)
{
  // Only the destruction of the workspace that is shown clears the log.
  if (workspace && workspace == m_formSet)
    ClearLog();
}

TcStatement *TfrmSQLLog::RowEntry(const QTreeWidgetItem *row) const
{
  // The entry is found through the current workspace's list each time, so a row whose index is now
  // past the end gives null rather than a stale entry.
  if (!row || !m_formSet || !m_formSet->LogEntries())
    return nullptr;
  bool ok = false;
  const int index = row->data(colNumber, EntryRole).toInt(&ok);
  TcStatementList *entries = m_formSet->LogEntries();
  if (!ok || index < 0 || index >= entries->GetCount())
    return nullptr;
  return entries->Statement(index);
}

TcStatement *TfrmSQLLog::SelectedEntry() const
{
  const QList<QTreeWidgetItem *> selected = lvLog->selectedItems();
  return selected.isEmpty() ? nullptr : RowEntry(selected.first());
}

void TfrmSQLLog::Execute()
{
  SendEntry(false);
}

void TfrmSQLLog::PasteToQuery()
{
  SendEntry(true);
}

void TfrmSQLLog::SendEntry(bool noRun)
{
  TcStatement *entry = SelectedEntry();
  // Entries whose Status is 0 are not sent, and PopupOpening disables these commands for them.
  if (!m_formSet || !entry || entry->Status() == 0)
    return;
  m_formSet->SendLogEntry(entry, noRun);
}

void TfrmSQLLog::Parse()
{
  TcStatement *entry = SelectedEntry();
  if (!m_formSet || !entry || entry->Status() == 0)
    return;
  // The statements the console would run, one per paragraph.
  TcStatementList statements;
  QString text;
  try {
    // The entry's value, not its GetSQL text, is split at semicolons with the workspace's syntax.
    // The trimmed statements are joined with a blank line between them.
    statements.Parse(SplitAtSemicolon, entry->GetValue(), m_formSet->SqlSyntax());
    for (int i = 0; i < statements.GetCount(); ++i) {
      if (const TcStatement *statement = statements.Statement(i)) {
        if (!text.isEmpty())
          text += QLatin1String("\n\n");
        text += statement->GetSQL().trimmed();
      }
    }
  } catch (const TcException &error) {
    // A parse error's message is shown in the same box in place of the statements.
    text = error.Message();
  }
  // If parsing gives no statements and no error, the raw value is shown.
  if (text.isEmpty())
    text = entry->GetValue();
  TcPrompt::Message(text, u"Parsed"_s, TePromptIcon::Information, this);
}

void TfrmSQLLog::PopupOpening()
{
  TcStatement *entry = SelectedEntry();
  if (!m_formSet || !entry)
    return;
  // All three commands follow the same test that SendEntry and Parse use.
  const bool runnable = entry->Status() != 0;
  m_actExecute->setEnabled(runnable);
  m_actPaste->setEnabled(runnable);
  m_actParse->setEnabled(runnable);
}

QString TfrmSQLLog::FormatSeconds(double elapsedDays)
{
  // The format "%6.3f" gives at least six characters with three decimals.
  return QString::asprintf("%6.3f", elapsedDays * SecondsPerDay);
}

QRect TfrmSQLLog::PlaceOnScreen(const QRect &screen, std::optional<int> x, std::optional<int> y,
                                std::optional<int> width, std::optional<int> height, const QSize &current)
{
  // A missing size keeps the current one. A missing left becomes -1 and is clamped to 0, and a
  // missing top becomes 30. The right and bottom checks come last, so they win: on a
  // 1024-pixel-wide screen, a width of 199 with x 900 gives a left of 825. The result is shifted
  // by the screen's top-left corner.
  const int h = height.value_or(current.height());
  const int w = width.value_or(current.width());
  int left = x.value_or(-1);
  if (left < 0)
    left = 0;
  if (left > screen.width() - w)
    left = screen.width() - w;
  int top = y.value_or(30);
  if (top < 0)
    top = 0;
  if (top > screen.height() - h)
    top = screen.height() - h;
  return QRect(screen.left() + left, screen.top() + top, w, h);
}

void TfrmSQLLog::showEvent(QShowEvent *event)
{
  QWidget::showEvent(event);
  // Only shows that the program requests re-place the window; shows sent by the window system
  // leave it where it is.
  if (!event->spontaneous())
    FormShow();
}

void TfrmSQLLog::FormShow()
{
  if (!m_preferences)
    return;
  const QScreen *display = screen();
  // Without a screen, a 1024 x 768 area at the origin is used.
  const QRect area = display ? display->geometry() : QRect(0, 0, 1024, 768);
  const QRect place = PlaceOnScreen(
      area, m_preferences->GetPrefNumber(PrefSqlLogX), m_preferences->GetPrefNumber(PrefSqlLogY),
      m_preferences->GetPrefNumber(PrefSqlLogWidth), m_preferences->GetPrefNumber(PrefSqlLogHeight), size());
  resize(place.size());
  move(place.topLeft());
  // From here on, FormClose stores the window's own geometry.
  m_placed = true;
}

void TfrmSQLLog::closeEvent(QCloseEvent *event)
{
  // FormClose runs before the window is hidden, so isVisible() still reports the window as it was
  // when closing began.
  FormClose();
  // Closing only hides the window; it lives as long as the frame.
  event->accept();
}

void TfrmSQLLog::CloseWindow()
{
  FormClose();
  hide();
}

void TfrmSQLLog::FormClose()
{
  if (!m_preferences)
    return;
  // Visibility is stored even when the window was never placed.
  m_preferences->SetPrefSwitch(PrefSqlLogVisible, isVisible());
  // Before any placing, the geometry is the constructor's, so the stored place is kept.
  if (!m_placed)
    return;
  m_preferences->SetPrefInteger(PrefSqlLogX, x());
  m_preferences->SetPrefInteger(PrefSqlLogY, y());
  m_preferences->SetPrefInteger(PrefSqlLogHeight, height());
  m_preferences->SetPrefInteger(PrefSqlLogWidth, width());
}

bool TfrmSQLLog::eventFilter(QObject *watched, QEvent *event)
{
  if (watched == lvLog && event->type() == QEvent::KeyPress) {
    const auto *key = static_cast<QKeyEvent *>(event);
    // Return and keypad Enter run the selected entry and are consumed; other keys go on to the
    // list.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      Execute();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
