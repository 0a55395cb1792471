#pragma once
// The editable grid's in-place editors. The grid (EditableGrid.h) creates one
// of each, hidden, as children of its viewport, places the one of the current
// column's kind over the cell and reads it back; the editors only edit and
// pass navigation keys and clicks to the grid.
//
// TGridComboBox: an edit box with an arrow button and a drop-down list of the
// column's values. The list opens inside the grid's visible rows, above the
// cell unless there is more room below.
// TGridCheckBox: the state shown as one of two pictures of the grid's images;
// it never takes the focus.
#include <QFrame>
#include <QList>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLineEdit;
class QListWidget;
class TGrid;

class TGridComboBoxButton final : public QWidget
{
  Q_OBJECT
public:
  explicit TGridComboBoxButton(QWidget *parent = nullptr);

signals:
  void Clicked();

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
};

class TGridComboBox final : public QFrame
{
  Q_OBJECT
public:
  explicit TGridComboBox(QWidget *parent = nullptr);

  bool IsDroppedDown() const;
  void SetColor(const QColor &color);
  // Focuses the edit box.
  void SetFocus();
  QString GetText() const;
  void SetText(const QString &text);
  QStringList Items() const;
  void SetItems(const QStringList &items);
  void SetCharCase(quint8 charCase);
  // Opens the list when it is closed (and has entries), otherwise closes it.
  void DropDown();

  QLineEdit *Edit() const { return m_edit; }
  TGridComboBoxButton *Button() const { return m_button; }
  QListWidget *List() const { return m_list; }

  // The edit box's keys other than Alt+Down (true: used), and its typed
  // characters (false: dropped). The grid assigns them.
  std::function<bool(int key, Qt::KeyboardModifiers modifiers)> OnKeyDown;
  std::function<bool(const QString &text)> OnKeyPress;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void CloseList(bool takeSelection);

  TGridComboBoxButton *m_button;
  QLineEdit *m_edit;
  QListWidget *m_list;
  QWidget *m_listViewport;
  quint8 m_charCase = 0;
};

class TGridCheckBox final : public QWidget
{
  Q_OBJECT
public:
  explicit TGridCheckBox(QWidget *parent = nullptr);

  bool State() const { return m_state; }
  void SetState(bool state);
  void SetImages(const QList<QPixmap> *images) { m_images = images; }
  void SetStateImages(int unticked, int ticked);
  int StateImage(int state) const { return m_stateImages[state ? 1 : 0]; }
  void SetColor(const QColor &color);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  bool m_state = false;
  const QList<QPixmap> *m_images = nullptr;
  int m_stateImages[2] = {-1, -1};
  QColor m_color;
};
