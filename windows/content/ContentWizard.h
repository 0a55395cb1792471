#pragma once
// The frame the content export and import wizards share: a header with a
// picture, a bold title and the step text; pages switched in code (their
// tabs never show); and the buttons "&Previous", "&Next" (default),
// "&Cancel" and "&Help" (always disabled). Also the list pair with the
// buttons ">>", ">", "<" and "<<" both wizards use to choose objects.
#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;
class TcFormSet;

class TcContentWizard : public QDialog
{
public:
  TcContentWizard(const QString &caption, const QString &title, QWidget *parent);

  // The workspace whose header pictures the steps show; none: no picture.
  void SetFormSet(TcFormSet *formSet) { m_formSet = formSet; }

  QStackedWidget *Pages() const { return m_pages; }
  QLabel *HeaderText() const { return m_headerText; }
  QLabel *HeaderImage() const { return m_headerImage; }
  QPushButton *PreviousButton() const { return m_previous; }
  QPushButton *NextButton() const { return m_next; }
  QPushButton *CancelButton() const { return m_cancel; }
  QPushButton *HelpButton() const { return m_help; }

protected:
  // Adds a page holding the widget; its index.
  int AddPage(QWidget *page);
  // Header picture number index + 1 of the workspace, and the step text.
  void ShowHeader(int index, const QString &text);
  // The Cancel button becomes "&Close", which closes with the result OK.
  void OfferClose();

  TcFormSet *m_formSet = nullptr;

private:
  QLabel *m_headerImage;
  QLabel *m_headerText;
  QStackedWidget *m_pages;
  QPushButton *m_previous;
  QPushButton *m_next;
  QPushButton *m_cancel;
  QPushButton *m_help;
};

// The two sorted multi-selection lists and the buttons between them.
class TcObjectChooser final : public QWidget
{
public:
  TcObjectChooser(const QString &poolCaption, const QString &selectionCaption, QWidget *parent);

  QListWidget *Pool() const { return m_pool; }
  QListWidget *Selection() const { return m_selection; }
  QPushButton *AddAllButton() const { return m_addAll; }
  QPushButton *AddButton() const { return m_add; }
  QPushButton *RemoveButton() const { return m_remove; }
  QPushButton *RemoveAllButton() const { return m_removeAll; }

  // Items carry their object in Qt::UserRole as an index the wizard keeps.
  static QListWidgetItem *NewItem(const QString &caption, int index);
  static int ItemIndex(const QListWidgetItem *item);
  // Moves items from one list to the other, from the last to the first;
  // onMoved hears each moved item's index and whether it went to the
  // selection.
  void Move(bool toSelection, bool all);
  // The buttons' enabled states.
  void UpdateButtons();

  std::function<void(int index, bool selected)> OnMoved;
  std::function<void()> OnChanged;

private:
  QListWidget *m_pool;
  QListWidget *m_selection;
  QPushButton *m_addAll;
  QPushButton *m_add;
  QPushButton *m_remove;
  QPushButton *m_removeAll;
};
