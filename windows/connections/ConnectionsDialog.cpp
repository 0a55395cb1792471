/*
 * The Database Connections dialog lists a preference store's connection profiles in one shared
 * model, shown either as an icon list or as a details tree, and lets the user connect with, add,
 * edit or delete a profile. Choosing a valid profile copies its definition file, connection
 * string, parameters, login prompt, default form and name into the TcConnection, so Connect only
 * has to log in when asked and then open it. Add and Edit run the wizard through a process-wide
 * hook, which InstallConnectionDialogs sets together with TcConnection's select-profile and login
 * hooks; after either succeeds the list is refilled and the store saved. Size, view style and the
 * wizard switch are read from the preferences on first show and written back in done. The
 * m_filling flag keeps selection signals quiet while rows are rebuilt or reordered.
 */
#include "windows/connections/ConnectionsDialog.h"

#include "engine/definitions/MetaData.h"
#include "engine/running/Connection.h"
#include "engine/running/ConnectionBuilder.h"
#include "engine/running/LifeGuard.h"
#include "foundation/PreferenceLib.h"
#include "platform/Exception.h"
#include "ui/FormSet.h"
#include "ui/Prompt.h"
#include "windows/connections/ConnectionWizard.h"
#include "windows/connections/LoginDialog.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The dialog's smallest size; FormShow also raises a smaller stored size to these values.
constexpr int MinimumWidth = 461;
constexpr int MinimumHeight = 287;
// Each Name cell keeps its profile's pointer under this role, which ProfileAt reads back; a user
// role keeps it apart from the text and icon roles.
constexpr int ProfileRole = Qt::UserRole + 1;

const QString InvalidProfileText =
    u"The Connection profile parameters are not valid. Please edit the connection profile entry."_s;

// A function-local static, so the hook exists before SetWizardHook or RunWizard first touches it;
// while it is empty RunWizard shows a message instead.
TfrmConnection::WizardHook &wizardHook()
{
  static TfrmConnection::WizardHook hook;
  return hook;
}

// The connection's owner when that is a TcFormSet, else its FormSet; null when neither is one or
// there is no connection.
TcFormSet *WorkspaceOf(const TcConnection *connection)
{
  if (!connection)
    return nullptr;
  if (auto *owner = dynamic_cast<TcFormSet *>(connection->Owner()))
    return owner;
  return dynamic_cast<TcFormSet *>(connection->FormSet());
}

// Ordering that folds only the letters A to Z, as the profile list sorts.
int AsciiCompareIgnoringCase(const QString &a, const QString &b)
{
  // Compares up to the shorter length, then the shorter string sorts first: "abc" against "ABD"
  // gives -1 at the third letter, "ab" against "abc" gives -1 by length. Characters outside A to
  // Z, accented letters included, compare by raw code unit.
  const qsizetype length = qMin(a.size(), b.size());
  for (qsizetype i = 0; i < length; ++i) {
    char16_t x = a.at(i).unicode();
    char16_t y = b.at(i).unicode();
    if (x >= u'A' && x <= u'Z')
      x += u'a' - u'A';
    if (y >= u'A' && y <= u'Z')
      y += u'a' - u'A';
    if (x != y)
      return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

// Every column's sort tag starts at 1, and a header click flips it before sorting, so the first
// click on a column sorts it descending.
TfrmConnection::TfrmConnection(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_columnTags(ColumnCount, 1)
{
  setWindowTitle(u"Database Connections"_s);
  setSizeGripEnabled(true);
  setMinimumSize(MinimumWidth, MinimumHeight);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 8);
  BuildHeader(layout);
  // BuildList returns the middle row so the button column goes beside the list; SetButtonState
  // then disables Connect, Edit and Delete, as nothing is selected yet.
  BuildButtons(layout, BuildList(layout));
  SetButtonState();
}

TfrmConnection::~TfrmConnection() = default;

void TfrmConnection::BuildHeader(QVBoxLayout *layout)
{
  m_headerImage =
      AddDialogHeader(this, layout, u"Database Connection Profiles"_s,
                      u"Select a database connection profile to connect to a database, or alternatively, "
                      u"add, edit or delete database connection profiles."_s)
          .Image;
}

QHBoxLayout *TfrmConnection::BuildList(QVBoxLayout *layout)
{
  // One model feeds both views: the list view shows only its model column, the Name column by
  // default, while the tree shows all four.
  m_model = new QStandardItemModel(0, ColumnCount, this);
  m_model->setHorizontalHeaderLabels({u"Name"_s, u"Definition"_s, u"Connection"_s, u"XML"_s});

  m_icons = new QListView(this);
  m_icons->setModel(m_model);
  m_icons->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_icons->setSelectionMode(QAbstractItemView::SingleSelection);
  m_icons->setMovement(QListView::Static);
  m_icons->setResizeMode(QListView::Adjust);
  m_icons->setWordWrap(true);

  m_details = new QTreeView(this);
  m_details->setModel(m_model);
  m_details->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_details->setSelectionMode(QAbstractItemView::SingleSelection);
  m_details->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_details->setRootIsDecorated(false);
  m_details->setUniformRowHeights(true);
  m_details->setAllColumnsShowFocus(true);
  m_details->setSortingEnabled(false);
  m_details->header()->setSectionsClickable(true);
  m_details->header()->setStretchLastSection(true);
  m_details->setColumnWidth(colName, 150);
  m_details->setColumnWidth(colDefinition, 159);
  connect(m_details->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { lvConnectionsColumnClick(column); });

  // Both views share one selection model, so a chosen row stays chosen when the view style
  // changes, and SelectedProfile can read it from m_details whichever view is showing.
  auto *selection = new QItemSelectionModel(m_model, this);
  m_icons->setSelectionModel(selection);
  m_details->setSelectionModel(selection);
  // Rows removed or reordered during FillList or a header sort would fire this; m_filling stops
  // that, and those methods refresh the state themselves.
  connect(selection, &QItemSelectionModel::selectionChanged, this, [this] {
    if (!m_filling)
      lstConnectionsClick();
  });
  // A view given the focus marks its first item current without selecting
  // it; it then looks chosen, so it is chosen, and Connect follows.
  connect(selection, &QItemSelectionModel::currentChanged, this,
          [this, selection](const QModelIndex &current) {
            if (!m_filling && current.isValid() && !selection->hasSelection())
              selection->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
          });

  // In both views a double-click connects, and the right-click menu opens at the click point
  // mapped from the viewport to the screen.
  for (QAbstractItemView *view :
       {static_cast<QAbstractItemView *>(m_icons), static_cast<QAbstractItemView *>(m_details)}) {
    connect(view, &QAbstractItemView::doubleClicked, this, [this] { btnConnectClick(); });
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view](const QPoint &at) { m_popList->exec(view->viewport()->mapToGlobal(at)); });
  }

  m_views = new QStackedWidget(this);
  m_views->addWidget(m_icons);
  m_views->addWidget(m_details);

  auto *middle = new QHBoxLayout;
  middle->setContentsMargins(8, 0, 8, 0);
  middle->addWidget(m_views, 1);
  layout->addLayout(middle, 1);
  return middle;
}

void TfrmConnection::BuildButtons(QVBoxLayout *layout, QHBoxLayout *middle)
{
  auto *column = new QVBoxLayout;
  // Each button gets its hint as both tool tip and status tip and stacks in the right-hand column;
  // Help gets no hint and stays disabled.
  auto button = [&](const QString &caption, const QString &hint) {
    auto *created = new QPushButton(caption, this);
    created->setToolTip(hint);
    created->setStatusTip(hint);
    column->addWidget(created);
    return created;
  };
  m_btnConnect = button(u"C&onnect"_s, u"Connect to a data source"_s);
  m_btnConnect->setDefault(true);
  m_btnAdd = button(u"&Add"_s, u"Add a new connection"_s);
  m_btnEdit = button(u"&Edit"_s, u"Edit a connection"_s);
  m_btnDelete = button(u"&Delete"_s, u"Delete a connection"_s);
  m_btnHelp = button(u"&Help"_s, QString());
  m_btnHelp->setEnabled(false);
  // The stretch pushes Close to the bottom of the column, apart from the four commands above it.
  column->addStretch(1);
  m_btnClose = button(u"&Close"_s, u"Close"_s);
  middle->addLayout(column);

  connect(m_btnConnect, &QPushButton::clicked, this, [this] { btnConnectClick(); });
  connect(m_btnAdd, &QPushButton::clicked, this, [this] { actAddClick(); });
  connect(m_btnEdit, &QPushButton::clicked, this, [this] { actEditClick(); });
  connect(m_btnDelete, &QPushButton::clicked, this, [this] { actDeleteClick(); });
  connect(m_btnClose, &QPushButton::clicked, this, [this] { reject(); });

  m_btnUseWizard = new QCheckBox(u"Use Connection &Wizard"_s, this);
  auto *bottom = new QHBoxLayout;
  bottom->setContentsMargins(8, 0, 8, 0);
  bottom->addWidget(m_btnUseWizard);
  bottom->addStretch(1);
  layout->addLayout(bottom);

  m_popList = new QMenu(this);
  QMenu *view = m_popList->addMenu(u"&View"_s);
  m_viewGroup = new QActionGroup(this);
  const QString styles[] = {u"Large Icons"_s, u"Small Icons"_s, u"List"_s, u"Details"_s};
  // Each action's data holds its style value, which popListClick receives and popListPopup
  // compares to tick the style in use.
  for (int style = evsLargeIcons; style <= evsDetails; ++style) {
    QAction *action = view->addAction(styles[style]);
    action->setCheckable(true);
    action->setData(style);
    m_viewGroup->addAction(action);
    m_viewActions.append(action);
    connect(action, &QAction::triggered, this, [this, style] { popListClick(style); });
  }
  m_popList->addSeparator();
  const struct
  {
    QString caption;
    QString hint;
    QPushButton *button;
  } commands[] = {
      {u"&Add"_s, u"Add a new connection"_s, m_btnAdd},
      {u"&Edit"_s, u"Edit a connection"_s, m_btnEdit},
      {u"&Delete"_s, u"Delete a connection"_s, m_btnDelete},
  };
  // Each menu command clicks its button and so runs the same handler; on each opening the action
  // takes the button's enabled state, so the menu offers only what the buttons allow.
  for (const auto &command : commands) {
    QAction *action = m_popList->addAction(command.caption);
    action->setStatusTip(command.hint);
    QPushButton *target = command.button;
    connect(action, &QAction::triggered, target, &QPushButton::click);
    connect(m_popList, &QMenu::aboutToShow, action,
            [action, target] { action->setEnabled(target->isEnabled()); });
  }
  // Both the menu and its View submenu refresh the tick marks as they open.
  connect(m_popList, &QMenu::aboutToShow, this, [this] { popListPopup(); });
  connect(view, &QMenu::aboutToShow, this, [this] { popListPopup(); });
}

// Only the pointer is kept; ProfileIcon reads the pictures on every call, so they must stay alive
// while the dialog is open.
void TfrmConnection::SetImages(const QList<QPixmap> *images)
{
  m_images = images;
}

void TfrmConnection::showEvent(QShowEvent *event)
{
  QDialog::showEvent(event);
  // showEvent runs on every show; m_shown limits FormShow to the first.
  if (!m_shown) {
    m_shown = true;
    FormShow();
  }
}

void TfrmConnection::FormShow()
{
  if (m_preferences) {
    const int width = m_preferences->GetPrefInteger(PrefConnectionFormWidth);
    const int height = m_preferences->GetPrefInteger(PrefConnectionFormHeight);
    // qMax stops a stored size of 0, or any below the minimum, from shrinking the dialog: a stored
    // 300 by 200 opens at 461 by 287.
    resize(qMax(width, MinimumWidth), qMax(height, MinimumHeight));
    const int style = m_preferences->GetPrefInteger(PrefConnectionFormDisplayType);
    // A stored style outside the known range falls back to large icons.
    m_viewStyle = style >= evsLargeIcons && style <= evsDetails ? style : evsLargeIcons;
    m_btnUseWizard->setChecked(m_preferences->GetPrefSwitch(PrefUserConnectionWizard));
  }
  if (TcFormSet *workspace = WorkspaceOf(m_connection)) {
    QPixmap image;
    if (workspace->GetHeaderImage(image, 0))
      m_headerImage->setPixmap(image);
  }
  // FillList builds icons at the size of the current style, so the style is settled first.
  ApplyViewStyle();
  FillList(nullptr);
  SetButtonState();
  ArrangeIcons();
}

// accept, reject and the Close button all end here, so the size, style and wizard switch are saved
// however the dialog closes.
void TfrmConnection::done(int result)
{
  if (m_preferences) {
    m_preferences->SetPrefInteger(PrefConnectionFormWidth, width());
    m_preferences->SetPrefInteger(PrefConnectionFormHeight, height());
    m_preferences->SetPrefInteger(PrefConnectionFormDisplayType, m_viewStyle);
    m_preferences->SetPrefSwitch(PrefUserConnectionWizard, m_btnUseWizard->isChecked());
  }
  QDialog::done(result);
}

void TfrmConnection::resizeEvent(QResizeEvent *event)
{
  QDialog::resizeEvent(event);
  // Wrapped icon layouts have to refit the new width.
  ArrangeIcons();
}

void TfrmConnection::ApplyViewStyle()
{
  // Details only switches the stack and leaves the icon view's settings as they were.
  if (m_viewStyle == evsDetails) {
    m_views->setCurrentWidget(m_details);
    return;
  }
  m_views->setCurrentWidget(m_icons);
  // Large icons sit in a 96 by 64 grid; small icons run left to right in wrapped rows on a 160 by
  // 20 grid; the list style runs top to bottom in wrapped columns with no fixed grid.
  switch (m_viewStyle) {
  case evsLargeIcons:
    m_icons->setViewMode(QListView::IconMode);
    m_icons->setIconSize(QSize(32, 32));
    m_icons->setGridSize(QSize(96, 64));
    break;
  case evsSmallIcons:
    m_icons->setViewMode(QListView::ListMode);
    m_icons->setFlow(QListView::LeftToRight);
    m_icons->setIconSize(QSize(16, 16));
    m_icons->setGridSize(QSize(160, 20));
    m_icons->setWrapping(true);
    break;
  default:
    m_icons->setViewMode(QListView::ListMode);
    m_icons->setFlow(QListView::TopToBottom);
    m_icons->setIconSize(QSize(16, 16));
    m_icons->setGridSize(QSize());
    m_icons->setWrapping(true);
    break;
  }
  // Icons are rebuilt because only the large style scales the picture to 32 by 32.
  for (int row = 0; row < m_model->rowCount(); ++row)
    m_model->item(row, colName)->setIcon(ProfileIcon(ProfileAt(row), m_viewStyle == evsLargeIcons));
}

void TfrmConnection::ArrangeIcons()
{
  if (m_icons && m_views && m_views->currentWidget() == m_icons)
    m_icons->doItemsLayout();
}

QIcon TfrmConnection::ProfileIcon(const TcPreference *profile, bool large) const
{
  if (!profile || !m_images)
    return {};
  // A default form beyond the table falls back to the table's first slot; an index outside the
  // picture list gives an empty icon.
  const int index = ToolKindImages[profile->DefaultForm() < ToolKindCount ? profile->DefaultForm() : 0];
  if (index < 0 || index >= m_images->size())
    return {};
  const QPixmap &image = m_images->at(index);
  // Large icons are scaled to 32 by 32 keeping their aspect ratio; small ones use the picture as
  // it is.
  return QIcon(large ? image.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation) : image);
}

TcPreference *TfrmConnection::ProfileAt(int row) const
{
  const QStandardItem *item = m_model->item(row, colName);
  // The pointer was stored as a quintptr by FillList; a row with no item gives null.
  return item ? reinterpret_cast<TcPreference *>(item->data(ProfileRole).value<quintptr>()) : nullptr;
}

// A linear search by pointer; -1 for null or an unlisted profile, which SelectRow turns into a
// cleared selection.
int TfrmConnection::RowOf(const TcPreference *profile) const
{
  if (!profile)
    return -1;
  for (int row = 0; row < m_model->rowCount(); ++row)
    if (ProfileAt(row) == profile)
      return row;
  return -1;
}

void TfrmConnection::SelectRow(int row)
{
  QItemSelectionModel *selection = m_details->selectionModel();
  if (row < 0) {
    selection->clear();
    return;
  }
  const QModelIndex index = m_model->index(row, colName);
  // setCurrentIndex with ClearAndSelect and Rows selects the whole row and makes it current in the
  // shared model, so both views follow, and both are scrolled to it.
  selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  m_details->scrollTo(index);
  m_icons->scrollTo(index);
}

void TfrmConnection::FillList(TcPreference *select)
{
  // The removal, the new rows and the restored selection all run with signals muted; afterwards
  // one explicit lstConnectionsClick updates the connection once instead of once per signal.
  m_filling = true;
  m_model->removeRows(0, m_model->rowCount());
  if (m_preferences) {
    for (TcBag *bag : m_preferences->Items()) {
      auto *profile = dynamic_cast<TcPreference *>(bag);
      // Only connection profiles are listed; other preference entries are skipped.
      if (!profile || profile->PrefKind() != epkConnection)
        continue;
      auto *name = new QStandardItem(profile->Name());
      name->setData(QVariant::fromValue(reinterpret_cast<quintptr>(profile)), ProfileRole);
      name->setIcon(ProfileIcon(profile, m_viewStyle == evsLargeIcons));
      // The profile's Value, never its connection string: that may hold a password.
      m_model->appendRow({name, new QStandardItem(profile->Description()),
                          new QStandardItem(profile->GetValue()), new QStandardItem(profile->MetaFile())});
    }
  }
  SelectRow(RowOf(select));
  m_filling = false;
  if (SelectedProfile())
    lstConnectionsClick();
  else
    SetButtonState();
  ArrangeIcons();
}

TcPreference *TfrmConnection::SelectedProfile() const
{
  // selectedIndexes holds one index per column of the selected row; with single selection the
  // first one's row is enough.
  const QModelIndexList rows = m_details->selectionModel()->selectedIndexes();
  return rows.isEmpty() ? nullptr : ProfileAt(rows.first().row());
}

void TfrmConnection::SelectProfile(TcPreference *profile)
{
  SelectRow(RowOf(profile));
}

QStringList TfrmConnection::ListedNames() const
{
  // Names come in the model's current order, so they follow the last header sort.
  QStringList names;
  for (int row = 0; row < m_model->rowCount(); ++row)
    names.append(m_model->item(row, colName)->text());
  return names;
}

void TfrmConnection::SetButtonState()
{
  const TcPreference *profile = SelectedProfile();
  // Connect needs a selected profile whose connection file exists, that loaded without error, and
  // a connection to fill.
  m_btnConnect->setEnabled(profile && ConnectionFileExists(profile) && profile->LoadError().isEmpty() &&
                           m_connection);
  m_btnEdit->setEnabled(profile);
  m_btnDelete->setEnabled(profile);
}

void TfrmConnection::lstConnectionsClick()
{
  if (TcPreference *profile = SelectedProfile()) {
    if (ConnectionFileExists(profile) && profile->LoadError().isEmpty()) {
      if (m_connection) {
        // The next tool reads this profile's definition, not the previous one's.
        if (TcObject *workspace = m_connection->FormSet())
          workspace->Clear();
        m_connection->SetMetaFile(profile->MetaFile());
        m_connection->SetConnectionString(profile->ConnectionString());
        // Copied in this order so the connection holds the whole profile before Connect reads it.
        m_connection->SetParameters(profile->Properties().Lines());
        m_connection->SetLoginPrompt(profile->GetLoginPrompt());
        m_connection->SetDefaultForm(profile->DefaultForm());
        m_connection->SetName(profile->Name());
        // The refresh switch is read again on each choice and is false when there is no preference
        // store.
        m_connection->SetRefreshSchemaCache(m_preferences &&
                                            m_preferences->GetPrefSwitch(PrefRefreshSchemaCache));
      }
    } else {
      // Shown for a missing file or a load error; the load error text, when there is one, follows
      // the general message.
      QString text = InvalidProfileText;
      if (!profile->LoadError().isEmpty())
        text += u"\n\n"_s + profile->LoadError();
      TcPrompt::Message(text, TcPrompt::CaptionInformation, TePromptIcon::Warning, this);
    }
  }
  SetButtonState();
}

void TfrmConnection::btnConnectClick()
{
  // The cursor lives in an optional so it can be dropped for the login dialog and raised again;
  // any early return also drops it.
  std::optional<TcBusyCursor> busy(std::in_place, TcBusyCursor::Kind::Hourglass);
  // A double-click reaches here even while the button is disabled, so the state is checked again.
  if (!m_btnConnect->isEnabled() || !m_connection)
    return;
  // alive is tested after each step that can run other windows or events, and the method stops
  // once it reports false.
  const TcLifeGuard alive(this);
  try {
    if (m_connection->LoginPrompt()) {
      busy.reset(); // the login dialog is for typing, not waiting
      const bool accepted = m_connection->Login(SelectedProfile(), false);
      // A cancelled login just stops, with no message.
      if (!alive || !accepted)
        return;
      busy.emplace(TcBusyCursor::Kind::Hourglass);
    }
    if (!alive.PumpEvents())
      return;
    m_connection->Connect();
    if (!alive.PumpEvents())
      return;
    // The dialog closes only once the connection reports itself connected; otherwise it stays open
    // without a message.
    if (m_connection->GetConnected())
      accept();
  } catch (const TcException &error) {
    busy.reset();
    if (alive)
      TcPrompt::Abort(ConnectFailureText(error.Message()), this);
  } catch (const std::exception &error) {
    busy.reset();
    if (alive)
      TcPrompt::Abort(ConnectFailureText(QString::fromLocal8Bit(error.what())), this);
  }
}

// Reloads the profile's definition and puts its LOGON file-parameter problems before the failure:
// problems "P" and failure "F" give "P", a blank line, then "F". With no profile, an unreadable
// definition or no problems, the failure text is returned as it is.
QString TfrmConnection::ConnectFailureText(const QString &failure) const
{
  const TcPreference *profile = SelectedProfile();
  TcMetaData definition;
  if (!profile || !definition.LoadFromFile(profile->MetaFile()))
    return failure;
  const QString problems =
      FileParameterProblems(definition.FindChildByType(ekFeature, u"LOGON"_s), profile->Properties());
  return problems.isEmpty() ? failure : problems + u"\n\n"_s + failure;
}

bool TfrmConnection::RunWizard(TcPreference &profile)
{
  const WizardHook &hook = wizardHook();
  if (!hook) {
    // Said rather than doing nothing while the program has no such window.
    TcPrompt::Information(u"The connection wizard is not available in this version of the program."_s,
                          TePromptIcon::Warning, this);
    return false;
  }
  // The check box picks wizard mode or manual mode for the wizard.
  return hook(this, profile, m_connection, m_btnUseWizard->isChecked());
}

// A failed save is shown, not rethrown, so the list change already made stays in place.
void TfrmConnection::SaveStore()
{
  try {
    m_preferences->Save();
  } catch (const TcException &error) {
    TcPrompt::Error(error.Message(), TePromptIcon::Error, this);
  }
}

// The new profile is held by a unique_ptr, so a cancelled wizard frees it; only on success is it
// released to the store, selected in the refilled list and saved.
void TfrmConnection::actAddClick()
{
  if (m_preferences) {
    auto entry = std::make_unique<TcPreference>(m_preferences);
    entry->SetPrefKind(epkConnection);
    if (RunWizard(*entry)) {
      TcPreference *added = entry.release();
      m_preferences->Add(added);
      FillList(added);
      SaveStore();
    }
  }
  SetButtonState();
}

void TfrmConnection::actEditClick()
{
  if (TcPreference *profile = SelectedProfile()) {
    // The wizard edits the profile in place; on success its old load error is cleared so Connect
    // can be enabled again.
    if (RunWizard(*profile)) {
      profile->SetLoadError({});
      FillList(profile);
      SaveStore();
    }
  }
  SetButtonState();
  // Focus returns to whichever view is showing.
  m_views->currentWidget()->setFocus();
}

// After the Yes answer the profile is removed, the store saved and the list refilled with nothing
// selected.
void TfrmConnection::actDeleteClick()
{
  TcPreference *profile = SelectedProfile();
  if (m_preferences && profile &&
      TcPrompt::AskYesNo(u"Delete database profile '%1'?"_s.arg(profile->Name()),
                         TcPrompt::CaptionInformation, TePromptIcon::Information, this)) {
    m_preferences->Remove(profile);
    SaveStore();
    FillList(nullptr);
  }
  SetButtonState();
}

void TfrmConnection::popListClick(int viewStyle)
{
  // A style outside the known range is ignored.
  if (viewStyle < evsLargeIcons || viewStyle > evsDetails)
    return;
  m_viewStyle = viewStyle;
  ApplyViewStyle();
  ArrangeIcons();
}

void TfrmConnection::popListPopup()
{
  for (QAction *action : std::as_const(m_viewActions))
    action->setChecked(action->data().toInt() == m_viewStyle);
}

// Returns the column's ordering while its tag is 1 or more and the reversed ordering otherwise; 0
// for an unknown column.
int TfrmConnection::CompareItems(int row1, int row2, int column) const
{
  if (column < 0 || column >= ColumnCount)
    return 0;
  const int order =
      AsciiCompareIgnoringCase(m_model->item(row1, column)->text(), m_model->item(row2, column)->text());
  return m_columnTags.at(column) >= 1 ? order : -order;
}

void TfrmConnection::lvConnectionsColumnClick(int column)
{
  if (column < 0 || column >= ColumnCount)
    return;
  // The tag flips first, so sorting alternates between descending and ascending with each click on
  // the same column.
  m_columnTags[column] = -m_columnTags[column];
  const bool ascending = m_columnTags[column] >= 1;
  TcPreference *selected = SelectedProfile();

  m_filling = true;
  QList<QList<QStandardItem *>> rows;
  // All rows are taken out, stable-sorted so equal names keep their previous order, and put back
  // under m_filling; the selection is then restored by profile pointer, not by row.
  while (m_model->rowCount() > 0)
    rows.append(m_model->takeRow(0));
  std::stable_sort(rows.begin(), rows.end(), [&](const auto &a, const auto &b) {
    const int order = AsciiCompareIgnoringCase(a.at(column)->text(), b.at(column)->text());
    return ascending ? order < 0 : order > 0;
  });
  for (const QList<QStandardItem *> &row : std::as_const(rows))
    m_model->appendRow(row);
  SelectRow(RowOf(selected));
  m_filling = false;

  // The header arrow shows the column and direction just applied.
  m_details->header()->setSortIndicatorShown(true);
  m_details->header()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  SetButtonState();
  ArrangeIcons();
}

bool TfrmConnection::SelectProfileFor(TcConnection &connection)
{
  // Opened modally over the active window; the pictures and the profile store come from the
  // connection's workspace when it has one.
  TfrmConnection dialog(QApplication::activeWindow());
  dialog.SetConnection(&connection);
  if (TcFormSet *workspace = WorkspaceOf(&connection)) {
    dialog.SetImages(workspace->ImageList());
    dialog.SetPreferences(workspace->Preferences());
  }
  // True only when accepted, which btnConnectClick does only once the connection reports itself
  // connected.
  return dialog.exec() == QDialog::Accepted;
}

void TfrmConnection::SetWizardHook(WizardHook hook)
{
  wizardHook() = std::move(hook);
}

// Builds a white band with a 64 by 65 picture label, a bold title and wrapped plain text, followed
// by a sunken line; the labels are returned so the caller can set the picture later, as FormShow
// does.
TsDialogHeader AddDialogHeader(QDialog *dialog, QVBoxLayout *layout, const QString &title,
                               const QString &text)
{
  auto *header = new QWidget(dialog);
  header->setAutoFillBackground(true);
  QPalette colors = header->palette();
  colors.setColor(QPalette::Window, Qt::white);
  colors.setColor(QPalette::WindowText, Qt::black);
  header->setPalette(colors);
  auto *row = new QHBoxLayout(header);
  TsDialogHeader parts;
  parts.Image = new QLabel(header);
  parts.Image->setFixedSize(64, 65);
  row->addWidget(parts.Image);
  auto *texts = new QVBoxLayout;
  auto *titleLabel = new QLabel(title, header);
  QFont bold = titleLabel->font();
  bold.setBold(true);
  titleLabel->setFont(bold);
  parts.Text = new QLabel(text, header);
  parts.Text->setWordWrap(true);
  // Plain text keeps the body from being read as rich text.
  parts.Text->setTextFormat(Qt::PlainText);
  texts->addWidget(titleLabel);
  texts->addWidget(parts.Text, 1);
  row->addLayout(texts, 1);
  layout->addWidget(header);
  auto *line = new QFrame(dialog);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  layout->addWidget(line);
  return parts;
}

void InstallConnectionDialogs()
{
  // Until this runs RunWizard shows its message, since the wizard hook is empty.
  TcConnection::SetSelectProfileHook(&TfrmConnection::SelectProfileFor);
  TcConnection::SetLoginHook(&TfrmConnectionLogin::LoginFor);
  TfrmConnection::SetWizardHook(&TfrmConnectionWizard::EditProfile);
}
