/*
 * Provides two panes for the explorer window: an alert list with a read-only rich-text detail
 * below it, and an error list with the selected message's statement in an editor. Alert rows are
 * made from batches of a TcAlertWalk, either all at once by Fill or in timed steps by StartFill
 * and FillStep, which a zero-delay timer chains. Each row keeps its alert's pointer and tag, and
 * every read checks both against the alerts still reachable from the tree. m_filling silences
 * selection notices while rows change, and m_selectionCount lets a notice see that a later one
 * took over. The error page is filled through a sink given to FillMessageList.
 */
#include "windows/explorer/SchemaExplorerPages.h"

#include "engine/definitions/MetaData.h"
#include "engine/instances/Data.h"
#include "engine/instances/SchemaExplorer.h"
#include "engine/running/LifeGuard.h"
#include "foundation/PreferenceLib.h"
#include "foundation/TextRoutines.h"
#include "ui/ControlAdapters.h"
#include "ui/RichText.h"

#include <Qsci/qsciscintilla.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// colIcon holds the level icon, and the error page also stores each row's statement there under
// StatementRole.
enum Column { colIcon, colObject, colMessage, ColumnCount };

constexpr int IconColumnWidth = 24;
constexpr int ObjectColumnWidth = 150;
constexpr int StatementRole = Qt::UserRole;

// Report style, whole rows, one selected item that stays visible without the
// focus; the columns of both lists.
void SetupList(QTreeWidget *list)
{
  list->setColumnCount(ColumnCount);
  list->setHeaderLabels({QString(), u"Object"_s, u"Message"_s});
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  list->setUniformRowHeights(true);
  list->setAllColumnsShowFocus(true);
  list->setIconSize(QSize(16, 16));
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setTextElideMode(Qt::ElideRight);
  list->header()->setStretchLastSection(true);
  list->header()->setSectionResizeMode(colIcon, QHeaderView::Fixed);
  list->setColumnWidth(colIcon, IconColumnWidth);
  list->setColumnWidth(colObject, ObjectColumnWidth);
  KeepSelectionShown(list);
}

void SetImage(QTreeWidgetItem *item, const QList<QPixmap> *images, int index)
{
  // The index is checked against the list. For example, level 0 gives index -1, and the row gets
  // no icon.
  if (images && index >= 0 && index < images->size())
    item->setIcon(colIcon, SharedIcon(images->at(index)));
}

// Only ASCII letters fold, as the list's comparison always did; other
// characters compare by code unit.
int CompareIgnoringAsciiCase(const QString &left, const QString &right)
{
  // For example, "abc" against "ABD" gives -1 at the third unit, and "ab" against "abc" gives -1
  // on length.
  const auto fold = [](QChar c) {
    const char16_t unit = c.unicode();
    return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
  };
  const qsizetype length = std::min(left.size(), right.size());
  for (qsizetype i = 0; i < length; ++i) {
    const char16_t a = fold(left.at(i));
    const char16_t b = fold(right.at(i));
    if (a != b)
      return a < b ? -1 : 1;
  }
  return left.size() == right.size() ? 0 : left.size() < right.size() ? -1 : 1;
}

// Copy, cut, paste, undo and select all, by the platform's key bindings.
bool IsClipboardKey(QKeyEvent *event)
{
  for (QKeySequence::StandardKey key : {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
                                        QKeySequence::Undo, QKeySequence::SelectAll})
    if (event->matches(key))
      return true;
  return false;
}

} // namespace

// ---------------------------------------------------------------- alert page

// An alert row. The alert is owned by the tree; its serial number tells it
// from another alert later made at the same address.
class TcAlertPage::Item final : public QTreeWidgetItem
{
public:
  // The tag is read once, when the row is made, and AlertOf compares it with the alert's tag
  // later. Level is kept in the row, so sorting by the icon column never reads an alert.
  Item(TcRuleResult *alert, int level) : Alert(alert), Tag(alert->GetTag()), Level(level) {}

  TcRuleResult *const Alert;
  const qint32 Tag;
  const int Level;
};

TcAlertPage::TcAlertPage(QWidget *parent) : QWidget(parent)
{
  setObjectName(u"pnlAlerts"_s);

  m_list = new QTreeWidget(this);
  m_list->setObjectName(u"lvAlerts"_s);
  SetupList(m_list);
  m_list->header()->setSectionsClickable(true);
  m_list->setContextMenuPolicy(Qt::CustomContextMenu);
  // Each column keeps the direction of its next sort, which starts ascending.
  m_columnDescending = QList<bool>(ColumnCount, false);

  m_details = new QTextEdit(this);
  m_details->setObjectName(u"mmoAlertDetails"_s);
  m_details->setReadOnly(true);
  m_details->setAcceptRichText(false);
  m_details->setContextMenuPolicy(Qt::CustomContextMenu);
  // Both the edit and its viewport are watched: mouse events reach the viewport, while focus and
  // key events reach the edit.
  m_details->installEventFilter(this);
  m_details->viewport()->installEventFilter(this);

  auto *splitter = new QSplitter(Qt::Vertical, this);
  splitter->addWidget(m_list);
  splitter->addWidget(m_details);
  splitter->setChildrenCollapsible(false);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 1);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter);

  // A single-shot timer with zero delay runs the next fill step once the event loop is free, so
  // the window answers between steps.
  m_fillTimer.setSingleShot(true);
  m_fillTimer.setInterval(0);
  connect(&m_fillTimer, &QTimer::timeout, this, &TcAlertPage::FillStep);
  connect(m_list, &QTreeWidget::itemSelectionChanged, this, &TcAlertPage::SelectionChanged);
  connect(m_list->header(), &QHeaderView::sectionClicked, this, &TcAlertPage::SortByColumn);
  connect(m_list, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &position) { ShowPopup(m_list, position); });
  connect(m_details, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &position) { ShowPopup(m_details, position); });
  connect(m_details, &QTextEdit::selectionChanged, this, &TcAlertPage::NotifyState);
}

TcAlertPage::~TcAlertPage()
{
  // The children go after this part of the object: no notice may reach it.
  m_list->disconnect(this);
  m_list->header()->disconnect(this);
  m_details->disconnect(this);
  m_details->removeEventFilter(this);
  m_details->viewport()->removeEventFilter(this);
  m_fillTimer.stop();
  // The callback is dropped without being called.
  m_filled = {};
  m_tree = nullptr;
}

void TcAlertPage::SetImageList(const QList<QPixmap> *images)
{
  m_images = images;
}

void TcAlertPage::SetPreferences(TcPreferenceList *preferences)
{
  m_preferences = preferences;
}

void TcAlertPage::SetPopupMenu(QMenu *menu)
{
  m_popup = menu;
}

void TcAlertPage::Clear()
{
  // A running fill is stopped, and its callback dropped without being called.
  m_fillTimer.stop();
  m_walk.reset();
  m_filled = {};
  m_sortWhenFilled = false;
  m_filling = true;
  // m_filling keeps the removal of rows from reaching SelectionChanged.
  ReleaseTreeItems(m_list);
  m_filling = false;
  // A selection notice still in progress sees the count change and stops.
  ++m_selectionCount;
  m_details->clear();
  // Without a tree LiveAlerts is empty, so any row added before the next fill reads as freed.
  m_tree = nullptr;
}

QList<QTreeWidgetItem *> TcAlertPage::ItemsOf(TcAlertWalk &walk, qsizetype visits) const
{
  // The display texts of a whole batch come from one call, in entry order. Each entry then gives a
  // row with its level's image (level 1 uses image 0), the object text and the message.
  const QList<TcAlertEntry> entries = walk.Next(visits);
  QList<TcData *> objects;
  objects.reserve(entries.size());
  for (const TcAlertEntry &entry : entries)
    objects.append(entry.displayObject);
  const QStringList texts = DisplayTextsOf(objects);
  QList<QTreeWidgetItem *> items;
  items.reserve(entries.size());
  for (qsizetype i = 0; i < entries.size(); ++i) {
    TcRuleResult *alert = entries.at(i).alert;
    const int level = int(alert->Level());
    auto *item = new Item(alert, level);
    SetImage(item, m_images, level - 1);
    item->setText(colObject, texts.at(i));
    item->setText(colMessage, alert->GetValue());
    items.append(item);
  }
  return items;
}

int TcAlertPage::Fill(TcData *tree)
{
  // Fill is synchronous: the whole walk is consumed in batches of m_fillVisits, and all rows are
  // added in one call with notices off.
  Clear();
  if (!tree)
    return 0;
  m_tree = tree;
  TcAlertWalk walk(tree, true);
  QList<QTreeWidgetItem *> items;
  while (!walk.Done())
    items += ItemsOf(walk, m_fillVisits);
  m_filling = true;
  m_list->setUpdatesEnabled(false);
  m_list->addTopLevelItems(items);
  m_list->setUpdatesEnabled(true);
  m_filling = false;
  return int(items.size());
}

void TcAlertPage::SetFillStep(qint64 milliseconds, qsizetype visits)
{
  m_fillStepTime = milliseconds;
  // Each batch has at least one visit, so the walk always advances. For example, SetFillStep(50,
  // 0) gives batches of one.
  m_fillVisits = std::max<qsizetype>(1, visits);
}

void TcAlertPage::StartFill(TcData *tree, std::function<void(int count)> filled)
{
  // Clear stops any earlier fill. The callback is called once, with the row count, when the walk
  // ends.
  Clear();
  m_tree = tree;
  m_walk = std::make_unique<TcAlertWalk>(tree, true);
  m_filled = std::move(filled);
  FillStep();
}

void TcAlertPage::FillStep()
{
  if (!m_walk)
    return;
  QElapsedTimer step;
  step.start();
  QList<QTreeWidgetItem *> items;
  {
    // Field lookups of the display texts remember a schema's children.
    const TcDataReadScope scope;
    // Each step takes at least one batch, then more until the walk ends or m_fillStepTime has
    // passed. With 20, a step keeps taking batches until 20 ms have gone by.
    do
      items += ItemsOf(*m_walk, m_fillVisits);
    while (!m_walk->Done() && step.elapsed() < m_fillStepTime);
  }
  m_filling = true;
  m_list->setUpdatesEnabled(false);
  m_list->addTopLevelItems(items);
  m_list->setUpdatesEnabled(true);
  m_filling = false;
  // An unfinished walk schedules the next step through the timer.
  if (!m_walk->Done()) {
    m_fillTimer.start();
    return;
  }
  m_walk.reset();
  // A sort asked for during the fill runs once, after the last rows are in.
  if (std::exchange(m_sortWhenFilled, false))
    SortItems();
  // The callback is taken out of m_filled before it is called, so a fill started inside it keeps
  // its own callback.
  if (const auto filled = std::exchange(m_filled, {}))
    filled(m_list->topLevelItemCount());
}

// Collects every TcRuleResult in the alerts of the tree and of every TcData below it; the set is
// empty without a tree. It is built anew on each call, so callers that check many rows build it
// once.
QSet<const TcRuleResult *> TcAlertPage::LiveAlerts() const
{
  QSet<const TcRuleResult *> live;
  if (!m_tree)
    return live;
  std::vector<const TcData *> pending{m_tree};
  while (!pending.empty()) {
    const TcData *node = pending.back();
    pending.pop_back();
    for (TcBag *item : node->Alerts().Items())
      if (auto *alert = dynamic_cast<const TcRuleResult *>(item))
        live.insert(alert);
    for (TcBag *item : node->Items())
      if (auto *child = dynamic_cast<const TcData *>(item))
        pending.push_back(child);
  }
  return live;
}

TcRuleResult *TcAlertPage::AlertOf(const QTreeWidgetItem *item, const QSet<const TcRuleResult *> &live) const
{
  const auto *row = dynamic_cast<const Item *>(item);
  // The set is checked before the tag, so a freed alert is never read. A row whose alert is gone,
  // or whose tag no longer matches, gives null.
  if (!row || !live.contains(row->Alert) || row->Alert->GetTag() != row->Tag)
    return nullptr;
  return row->Alert;
}

QTreeWidgetItem *TcAlertPage::SelectedItem() const
{
  const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
  return selected.isEmpty() ? nullptr : selected.first();
}

TcRuleResult *TcAlertPage::SelectedAlert() const
{
  QTreeWidgetItem *item = SelectedItem();
  return item ? AlertOf(item, LiveAlerts()) : nullptr;
}

QList<TcRuleResult *> TcAlertPage::AlertsInListOrder() const
{
  QList<TcRuleResult *> alerts;
  const QSet<const TcRuleResult *> live = LiveAlerts();
  for (int i = 0; i < m_list->topLevelItemCount(); ++i)
    if (TcRuleResult *alert = AlertOf(m_list->topLevelItem(i), live))
      alerts.append(alert);
  return alerts;
}

int TcAlertPage::AlertCount() const
{
  // The count includes rows whose alert has already been freed.
  return m_list->topLevelItemCount();
}

int TcAlertPage::DropFreedAlerts()
{
  // Rows whose alert is gone are deleted; the rest keep their order and selection.
  const QSet<const TcRuleResult *> live = LiveAlerts();
  QList<QTreeWidgetItem *> freed;
  for (int i = 0; i < m_list->topLevelItemCount(); ++i)
    if (!AlertOf(m_list->topLevelItem(i), live))
      freed.append(m_list->topLevelItem(i));
  if (freed.isEmpty())
    return 0;
  const bool selectionGoes = freed.contains(SelectedItem());
  // Deleting the items takes them out of the list; m_filling keeps that from reaching
  // SelectionChanged.
  m_filling = true;
  qDeleteAll(freed);
  m_filling = false;
  // When the selected row goes, the detail is cleared, and the count moves on so that a notice in
  // progress stops.
  if (selectionGoes) {
    m_list->clearSelection();
    ++m_selectionCount;
    m_details->clear();
    NotifyState();
  }
  return int(freed.size());
}

void TcAlertPage::SelectAlert(TcObject *object)
{
  if (!object)
    return;
  // The first row whose live alert's instance shows as the given object is chosen. A row already
  // selected is left alone, so no new notice starts.
  const QSet<const TcRuleResult *> live = LiveAlerts();
  for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
    QTreeWidgetItem *item = m_list->topLevelItem(i);
    const TcRuleResult *alert = AlertOf(item, live);
    const TcData *instance = alert ? alert->Instance() : nullptr;
    if (!instance || instance->GetDisplayObject() != object)
      continue;
    if (!item->isSelected()) {
      m_list->setCurrentItem(item, colIcon, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      m_list->scrollToItem(item);
    }
    return;
  }
}

void TcAlertPage::SelectionChanged()
{
  if (m_filling)
    return;
  // Each notice takes a new number. A later notice, a Clear, or a dropped selection raises it, and
  // the check after OnSelectObject sees that.
  const quint64 notice = ++m_selectionCount;
  QTreeWidgetItem *item = SelectedItem();
  TcRuleResult *alert = item ? AlertOf(item, LiveAlerts()) : nullptr;
  TcData *instance = alert ? alert->Instance() : nullptr;
  if (!instance) {
    m_details->clear();
    NotifyState();
    return;
  }
  if (TcData *displayObject = instance->GetDisplayObject(); displayObject && OnSelectObject) {
    const TcLifeGuard self(this);
    OnSelectObject(displayObject);
    // The window may have moved the selection to the object's first alert,
    // whose own notice showed it, or refilled the list.
    if (!self || notice != m_selectionCount)
      return;
    // The alert is looked up again because the window's handler may have freed it. If it is now
    // null, ShowDetail clears the pane.
    alert = AlertOf(item, LiveAlerts());
  }
  ShowDetail(alert);
  NotifyState();
}

void TcAlertPage::ShowDetail(const TcRuleResult *alert)
{
  if (!alert) {
    m_details->clear();
    return;
  }
  // The rich text is a header built from the preferences, then the alert's rich text, then a
  // closing brace. Wrapping follows PrefWrapText and is off without preferences.
  const QString rtf = BuildRtfHeader(m_preferences) + GetAlertText(alert, eatRich, m_preferences) + u"}"_s;
  const bool wrap = m_preferences && m_preferences->GetPrefSwitch(PrefWrapText);
  LoadEditorText(rtf, m_details, wrap);
}

bool TcAlertPage::DetailIsEmpty() const
{
  return m_details->document()->isEmpty();
}

QString TcAlertPage::DetailText() const
{
  return m_details->toPlainText();
}

void TcAlertPage::SortByColumn(int column)
{
  if (column < 0 || column >= ColumnCount)
    return;
  m_sortColumn = column;
  // Each click flips the column's stored direction: the first click on a column sorts ascending,
  // the second descending. Each column keeps its own direction.
  m_sortDescending = m_columnDescending[column];
  m_columnDescending[column] = !m_sortDescending;
  // The items still to come are placed in order at the end.
  if (Filling())
    m_sortWhenFilled = true;
  SortItems();
}

void TcAlertPage::SortItems()
{
  // m_filling keeps taking the rows out and putting them back from reaching SelectionChanged.
  m_filling = true;
  QTreeWidgetItem *selected = SelectedItem();
  // All at once: one by one from the front costs the square of a large
  // schema's alerts.
  QList<QTreeWidgetItem *> items = m_list->invisibleRootItem()->takeChildren();
  // Equal keys compare equal and keep their order: a comparison that calls
  // equal items less is no ordering, and a sort over it may run off its range.
  const auto compare = [this](const QTreeWidgetItem *left, const QTreeWidgetItem *right) {
    int result = 0;
    if (m_sortColumn == colIcon) {
      // Every row of the alert list is an Item made by ItemsOf, which the static_cast relies on.
      const int a = static_cast<const Item *>(left)->Level;
      const int b = static_cast<const Item *>(right)->Level;
      result = a == b ? 0 : a > b ? 1 : -1;
    } else {
      result = CompareIgnoringAsciiCase(left->text(m_sortColumn), right->text(m_sortColumn));
    }
    // For example, levels 2 and 1 give 1, which is negated to -1 when descending, so the level 2
    // row comes first.
    return (m_sortDescending ? -result : result) < 0;
  };
  std::stable_sort(items.begin(), items.end(), compare);
  m_list->addTopLevelItems(items);
  // The row that was selected is selected and scrolled to again once the rows are back.
  if (selected) {
    m_list->setCurrentItem(selected, colIcon,
                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_list->scrollToItem(selected);
  }
  m_filling = false;
}

void TcAlertPage::NotifyState()
{
  if (OnStateChange)
    OnStateChange();
}

void TcAlertPage::ShowPopup(QWidget *widget, const QPoint &position)
{
  if (!m_popup)
    return;
  // A scroll area reports the menu position in its viewport's coordinates, so the position is
  // mapped from there.
  auto *area = qobject_cast<QAbstractScrollArea *>(widget);
  m_popup->popup((area ? area->viewport() : widget)->mapToGlobal(position));
}

bool TcAlertPage::eventFilter(QObject *watched, QEvent *event)
{
  if (watched == m_details || watched == m_details->viewport()) {
    switch (event->type()) {
    // A mouse release or a focus loss can change whether the detail has a selection, so the window
    // reads its state again.
    case QEvent::MouseButtonRelease:
    case QEvent::FocusOut:
      NotifyState();
      break;
    case QEvent::ShortcutOverride:
      // The window's Edit commands put the whole detail on the clipboard;
      // the pane must not take their keys for its own selection.
      if (IsClipboardKey(static_cast<QKeyEvent *>(event)))
        return true;
      break;
    default:
      break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- error page

// FillMessageList's rows as list items. Each item keeps the text its
// selection shows, so no item refers to a message the definition may free.
class TcErrorPage::Sink final : public TcMessageListSink
{
public:
  explicit Sink(TcErrorPage &page) : m_page(page) {}

  void BeginUpdate() override { m_page.m_list->setUpdatesEnabled(false); }
  void EndUpdate() override { m_page.m_list->setUpdatesEnabled(true); }
  void ClearRows() override { m_page.m_list->clear(); }
  void AddRow(int imageIndex, const QString &nodeName, const QString &messageText, TcObject *message) override
  {
    auto *item = new QTreeWidgetItem;
    SetImage(item, m_page.m_images, imageIndex);
    item->setText(colObject, nodeName);
    item->setText(colMessage, messageText);
    // The statement is the message's value, or its name when the value is empty. Without a message
    // it is the row's own text.
    QString statement = messageText;
    if (message)
      statement = message->GetValue().isEmpty() ? message->Name() : message->GetValue();
    // Kept in the icon column under StatementRole, where SelectionChanged reads it.
    item->setData(colIcon, StatementRole, statement);
    m_page.m_list->addTopLevelItem(item);
  }

private:
  TcErrorPage &m_page;
};

TcErrorPage::TcErrorPage(QWidget *parent) : QWidget(parent)
{
  setObjectName(u"pnlErrors"_s);

  m_list = new QTreeWidget(this);
  m_list->setObjectName(u"lvErrors"_s);
  SetupList(m_list);

  auto *lower = new QWidget(this);
  m_label = new QLabel(u"Statement"_s, lower);
  m_label->setTextFormat(Qt::PlainText);
  m_statement = new QsciScintilla(lower);
  m_statement->setObjectName(u"mmoErrors"_s);
  m_statement->setReadOnly(true);
  auto *lowerLayout = new QVBoxLayout(lower);
  lowerLayout->setContentsMargins(0, 0, 0, 0);
  lowerLayout->setSpacing(2);
  lowerLayout->addWidget(m_label);
  lowerLayout->addWidget(m_statement, 1);

  auto *splitter = new QSplitter(Qt::Vertical, this);
  splitter->addWidget(m_list);
  splitter->addWidget(lower);
  splitter->setChildrenCollapsible(false);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter);

  connect(m_list, &QTreeWidget::itemSelectionChanged, this, &TcErrorPage::SelectionChanged);
}

TcErrorPage::~TcErrorPage()
{
  m_list->disconnect(this);
}

void TcErrorPage::SetImageList(const QList<QPixmap> *images)
{
  m_images = images;
}

int TcErrorPage::Fill(TcMetaData *definition)
{
  Clear();
  if (!definition)
    return 0;
  Sink sink(*this);
  // m_filling keeps the rows added by the sink from reaching SelectionChanged.
  m_filling = true;
  definition->FillMessageList(&sink);
  m_filling = false;
  return m_list->topLevelItemCount();
}

void TcErrorPage::Clear()
{
  m_filling = true;
  m_list->clear();
  m_filling = false;
  // The editor is made writable only for the clear and then given back its former state.
  const bool readOnly = m_statement->isReadOnly();
  m_statement->setReadOnly(false);
  m_statement->clear();
  m_statement->setReadOnly(readOnly);
}

int TcErrorPage::MessageCount() const
{
  return m_list->topLevelItemCount();
}

void TcErrorPage::SelectionChanged()
{
  if (m_filling || m_closing)
    return;
  const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
  // The stored statement has its escapes expanded and is turned into plain text. With no selection
  // the editor is emptied.
  const QString text =
      selected.isEmpty()
          ? QString()
          : PlainText(ExpandEscapes(selected.first()->data(colIcon, StatementRole).toString()));
  // A read-only editor refuses every change, the program's own included.
  const bool readOnly = m_statement->isReadOnly();
  m_statement->setUpdatesEnabled(false);
  m_statement->setReadOnly(false);
  m_statement->clear();
  m_statement->setText(text);
  m_statement->setReadOnly(readOnly);
  m_statement->setUpdatesEnabled(true);
  if (OnStateChange)
    OnStateChange();
}
