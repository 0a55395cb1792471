/*
 * A tool dialog for managing saved favorite queries. The list shows a TcFavorite's items through a
 * TcQtListBox adapter. Rename, Delete, Up and Down, from the buttons or the context menu, act on
 * the selected favorite, save the whole list to its file and refill the list. UpdateButtons
 * enables the buttons and their matching menu actions from the current row. Install registers a
 * hook with TcFavorite that opens the dialog modally and reports whether it closed by accept.
 */
#include "windows/query/SavedQueriesWindow.h"

#include "engine/statements/Favorite.h"
#include "ui/ControlAdapters.h"
#include "ui/Prompt.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Returns the first visible QMainWindow among the top-level widgets, or null; showEvent centres
// the dialog on it.
QWidget *MainForm()
{
  for (QWidget *widget : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow *>(widget) && widget->isVisible())
      return widget;
  return nullptr;
}

} // namespace

TfrmFavorite::TfrmFavorite(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
  setObjectName(u"frmFavorite"_s);
  setWindowTitle(u"Manage Favorite Queries"_s);
  setSizeGripEnabled(true);
  resize(360, 240);

  lstFavorites = new QListWidget(this);
  lstFavorites->setObjectName(u"lstFavorites"_s);
  lstFavorites->setSelectionMode(QAbstractItemView::SingleSelection);
  // TcFavorite fills the list through this adapter (AddToControl), and SelectedFavorite reads the
  // selected object back through it.
  m_listControl = std::make_unique<TcQtListBox>(lstFavorites);

  const auto button = [this](const QString &name, const QString &caption, const QString &hint) {
    auto *result = new QPushButton(caption, this);
    result->setObjectName(name);
    result->setToolTip(hint);
    // With autoDefault off, focusing a button doesn't make it the default that Enter presses.
    result->setAutoDefault(false);
    return result;
  };
  btnRename = button(u"btnRename"_s, u"&Rename"_s, u"Rename a Favorite Query"_s);
  btnDelete = button(u"btnDelete"_s, u"&Delete"_s, u"Delete a Favorite Query"_s);
  btnHelp = button(u"btnHelp"_s, u"&Help"_s, {});
  btnHelp->setEnabled(false);
  btnMoveUp = button(u"btnMoveUp"_s, u"&Up"_s, {});
  btnMoveDown = button(u"btnMoveDown"_s, u"&Down"_s, {});
  btnClose = button(u"btnClose"_s, u"&Close"_s, {});

  auto *buttons = new QVBoxLayout;
  for (QPushButton *b : {btnRename, btnDelete, btnHelp, btnMoveUp, btnMoveDown})
    buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(btnClose);
  auto *layout = new QHBoxLayout(this);
  layout->addWidget(lstFavorites, 1);
  layout->addLayout(buttons);

  m_popup = new QMenu(this);
  m_actRename = m_popup->addAction(u"&Rename"_s, this, &TfrmFavorite::Rename);
  m_actDelete = m_popup->addAction(u"&Delete"_s, this, &TfrmFavorite::Delete);
  m_actUp = m_popup->addAction(u"Move &Up"_s, this, &TfrmFavorite::MoveUp);
  m_actDown = m_popup->addAction(u"Move &Down"_s, this, &TfrmFavorite::MoveDown);
  lstFavorites->setContextMenuPolicy(Qt::CustomContextMenu);
  // UpdateButtons runs before the menu opens, so the actions match the current row when they are
  // shown.
  connect(lstFavorites, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
    UpdateButtons();
    m_popup->popup(lstFavorites->viewport()->mapToGlobal(pos));
  });

  connect(btnRename, &QPushButton::clicked, this, &TfrmFavorite::Rename);
  connect(btnDelete, &QPushButton::clicked, this, &TfrmFavorite::Delete);
  connect(btnMoveUp, &QPushButton::clicked, this, &TfrmFavorite::MoveUp);
  connect(btnMoveDown, &QPushButton::clicked, this, &TfrmFavorite::MoveDown);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(lstFavorites, &QListWidget::currentRowChanged, this, &TfrmFavorite::UpdateButtons);
  connect(lstFavorites, &QListWidget::itemClicked, this, &TfrmFavorite::UpdateButtons);
  UpdateButtons();
}

TfrmFavorite::~TfrmFavorite() = default;

// Each call makes a new window and destroys it on return. Close and Escape accept, so they give
// true; the title-bar close rejects and gives false.
void TfrmFavorite::Install()
{
  TcFavorite::SetManageHook([](TcFavorite &favorites) {
    TfrmFavorite window;
    window.SetFavorites(&favorites);
    return window.exec() == QDialog::Accepted;
  });
}

void TfrmFavorite::SetFavorites(TcFavorite *favorites)
{
  m_favorites = favorites;
  FillList();
}

void TfrmFavorite::showEvent(QShowEvent *event)
{
  // Only shows requested by the program (show or exec) centre the dialog and refill the list. A
  // show coming from the window system keeps the position and the list.
  if (!event->spontaneous()) {
    if (QWidget *main = MainForm(); main && main != this)
      move(main->frameGeometry().center() - rect().center());
    FillList();
  }
  QDialog::showEvent(event);
}

void TfrmFavorite::keyPressEvent(QKeyEvent *event)
{
  // Escape accepts instead of rejecting, the same as Close, so the hook reports true. Escape with
  // a modifier goes to QDialog.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TfrmFavorite::FillList()
{
  if (m_favorites)
    m_favorites->AddToControl(m_listControl.get());
  else
    lstFavorites->clear();
  UpdateButtons();
}

void TfrmFavorite::UpdateButtons()
{
  const int row = lstFavorites->currentRow();
  // Example with three rows: at row 0 Up is off, at row 2 Down is off, and at row -1 all four are
  // off.
  const bool selected = row >= 0 && row < lstFavorites->count();
  btnRename->setEnabled(selected);
  btnDelete->setEnabled(selected);
  btnMoveUp->setEnabled(selected && row > 0);
  btnMoveDown->setEnabled(selected && row < lstFavorites->count() - 1);
  m_actRename->setEnabled(btnRename->isEnabled());
  m_actDelete->setEnabled(btnDelete->isEnabled());
  m_actUp->setEnabled(btnMoveUp->isEnabled());
  m_actDown->setEnabled(btnMoveDown->isEnabled());
}

TcFavoriteItem *TfrmFavorite::SelectedFavorite() const
{
  // Null also when nothing is selected or no favorites are set, so every command can return early
  // on null.
  auto *favorite = dynamic_cast<TcFavoriteItem *>(m_listControl->SelectedObject());
  // Only a favorite still in the list; the list may have changed under the line.
  return favorite && m_favorites && m_favorites->IndexOf(favorite) >= 0 ? favorite : nullptr;
}

// The list is refilled after every change so its rows show the new names and order.
void TfrmFavorite::Save()
{
  // A failure is reported by the list itself.
  m_favorites->SaveToFile();
  FillList();
}

void TfrmFavorite::Rename()
{
  TcFavoriteItem *favorite = SelectedFavorite();
  if (!favorite)
    return;
  const QString title = favorite->Name();
  // A cancelled prompt yields the old title, which is set again and saved; an empty answer leaves
  // the favorite unchanged.
  const QString answer = TcPrompt::Input(u"Rename Favorite Query Title"_s,
                                         u"Please specify a 'Favorite Query' Title"_s, title, false, this)
                             .value_or(title);
  if (answer.isEmpty())
    return;
  favorite->SetName(answer);
  Save();
}

void TfrmFavorite::Delete()
{
  TcFavoriteItem *favorite = SelectedFavorite();
  if (!favorite)
    return;
  // Nothing is removed unless the user answers yes.
  if (!TcPrompt::AskYesNo(u"Delete '%1'?"_s.arg(favorite->Name()), TcPrompt::CaptionInformation,
                          TePromptIcon::Warning, this))
    return;
  // No line may keep the freed favorite as its selection.
  lstFavorites->setCurrentRow(-1);
  m_favorites->RemoveItem(favorite, true);
  Save();
}

void TfrmFavorite::MoveUp()
{
  TcFavoriteItem *favorite = SelectedFavorite();
  // The row is checked again because the menu action or a direct call can reach here; Save runs
  // only when TcFavorite reports that the move happened.
  if (!favorite || lstFavorites->currentRow() <= 0)
    return;
  if (m_favorites->MoveUp(favorite))
    Save();
}

void TfrmFavorite::MoveDown()
{
  TcFavoriteItem *favorite = SelectedFavorite();
  // Example: with four rows, row 3 is the last and returns at once.
  const int row = lstFavorites->currentRow();
  if (!favorite || row < 0 || row >= lstFavorites->count() - 1)
    return;
  if (m_favorites->MoveDown(favorite))
    Save();
}
