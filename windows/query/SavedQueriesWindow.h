#pragma once
// "Manage Favorite Queries": renames, deletes and reorders the saved queries.
// Every change is saved to the favorites file at once; closing the window
// undoes nothing.
#include <QDialog>

#include <memory>

class QAction;
class QListWidget;
class QMenu;
class QPushButton;
class TcFavorite;
class TcFavoriteItem;
class TcQtListBox;

class TfrmFavorite final : public QDialog
{
  Q_OBJECT

public:
  explicit TfrmFavorite(QWidget *parent = nullptr);
  ~TfrmFavorite() override;

  // Makes TcFavorite::Manage show this window modally.
  static void Install();

  // Not owned; the list belongs to the program and outlives the window.
  void SetFavorites(TcFavorite *favorites);
  TcFavorite *Favorites() const { return m_favorites; }

  // Fills the list from the favorites, keeping the selected one; then the buttons.
  void FillList();
  void UpdateButtons();
  TcFavoriteItem *SelectedFavorite() const;

  void Rename();
  void Delete();
  void MoveUp();
  void MoveDown();

  QListWidget *List() const { return lstFavorites; }
  QPushButton *RenameButton() const { return btnRename; }
  QPushButton *DeleteButton() const { return btnDelete; }
  QPushButton *HelpButton() const { return btnHelp; }
  QPushButton *UpButton() const { return btnMoveUp; }
  QPushButton *DownButton() const { return btnMoveDown; }
  QPushButton *CloseButton() const { return btnClose; }
  QMenu *PopupMenu() const { return m_popup; }

protected:
  void showEvent(QShowEvent *event) override;
  // Escape closes like "&Close" (accepted); the title bar's close button cancels.
  void keyPressEvent(QKeyEvent *event) override;

private:
  void Save();

  TcFavorite *m_favorites = nullptr;
  QListWidget *lstFavorites = nullptr;
  std::unique_ptr<TcQtListBox> m_listControl;
  QPushButton *btnRename = nullptr;
  QPushButton *btnDelete = nullptr;
  QPushButton *btnHelp = nullptr;
  QPushButton *btnMoveUp = nullptr;
  QPushButton *btnMoveDown = nullptr;
  QPushButton *btnClose = nullptr;
  QMenu *m_popup = nullptr;
  QAction *m_actRename = nullptr;
  QAction *m_actDelete = nullptr;
  QAction *m_actUp = nullptr;
  QAction *m_actDown = nullptr;
};
