#pragma once
// The Qt controls of the connection-parameter builder: one widget class per
// parameter kind, each a TcParameterControl, the file and folder chooser
// TChooser, and TParameterPage, the page that creates them. Controls report
// only what the user did; setting a value from code never raises a change.
// Texts from definitions are shown as plain text.
#include "engine/running/ConnectionBuilder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

// What every parameter widget shares: its kind, enabled state, geometry and
// release. W is the Qt widget class.
template <class W> class TParameterWidget : public W, public TcParameterControl
{
public:
  TParameterWidget(TeParameterKind kind, QWidget *parent) : W(parent), m_kind(kind) {}
  // Nothing the widget does while it is torn down reaches a handler.
  ~TParameterWidget() override { QObject::disconnect(this, nullptr, nullptr, nullptr); }

  TeParameterKind ParameterKind() const override { return m_kind; }
  bool Enabled() const override { return this->isEnabled(); }
  void SetEnabled(bool enabled) override { this->setEnabled(enabled); }
  int Height() const override { return this->sizeHint().height(); }
  void SetGeometry(int left, int top, int width, int height) override
  {
    this->setGeometry(left, top, width, height);
  }
  void Release() override
  {
    Detach();
    this->hide();
    this->deleteLater();
  }

private:
  TeParameterKind m_kind;
};

// CAPTION (right-aligned beside its control), Description (wrapped, in the
// active-caption colour) and LABEL.
class TParameterLabel final : public TParameterWidget<QLabel>
{
public:
  TParameterLabel(TeParameterKind kind, QWidget *parent);
  void SetCaption(const QString &caption) override { setText(caption); }
  QString Text() const override { return text(); }
  int Height() const override;
  int HeightForWidth(int width) const override;
};

// EDIT and PASSWORD.
class TParameterEdit final : public TParameterWidget<QLineEdit>
{
public:
  TParameterEdit(TeParameterKind kind, QWidget *parent);
  QString Text() const override { return text(); }
  void SetText(const QString &text) override;
  void SetColor(TColor color) override;
};

// A plain combo box takes typed text and fills its list when entered; an
// extended one is a dialog's list of fixed entries with images.
class TParameterComboBox final : public TParameterWidget<QComboBox>
{
public:
  TParameterComboBox(QWidget *parent, bool extended = false);
  bool IsExtended() const override { return m_extended; }
  QString Text() const override { return currentText(); }
  void SetText(const QString &text) override;
  void BeginUpdateItems() override;
  void EndUpdateItems() override;
  void ClearItems() override { clear(); }
  void AddItem(const QString &text) override { addItem(text); }
  int ItemCount() const override { return count(); }
  QString ItemText(int index) const override { return itemText(index); }
  int CurrentItem() const override { return currentIndex(); }
  void SetCurrentItem(int index) override { setCurrentIndex(index); }

protected:
  void focusInEvent(QFocusEvent *event) override;

private:
  bool m_extended;
  bool m_signalsWereBlocked = false;
};

class TParameterCheckBox final : public TParameterWidget<QCheckBox>
{
public:
  explicit TParameterCheckBox(QWidget *parent);
  void SetCaption(const QString &caption) override { setText(caption); }
  bool Checked() const override { return isChecked(); }
  void SetChecked(bool checked) override;
};

// All radio buttons of one page form one group.
class TParameterRadio final : public TParameterWidget<QRadioButton>
{
public:
  explicit TParameterRadio(QWidget *parent);
  void SetCaption(const QString &caption) override { setText(caption); }
  bool Checked() const override { return isChecked(); }
  void SetChecked(bool checked) override;
};

class TParameterMemo final : public TParameterWidget<QPlainTextEdit>
{
public:
  explicit TParameterMemo(QWidget *parent);
  QString Text() const override { return toPlainText(); }
  void SetText(const QString &text) override;
  int Height() const override;
};

class TParameterButton final : public TParameterWidget<QPushButton>
{
public:
  explicit TParameterButton(QWidget *parent);
  void SetCaption(const QString &caption) override { setText(caption); }
};

class TParameterBevel final : public TParameterWidget<QFrame>
{
public:
  explicit TParameterBevel(QWidget *parent);
  int Height() const override { return 2; }
};

// An edit with a browse button that picks a file or a folder. Typing or a
// choice reports the change (DoExit). The file dialog takes a new name too:
// whether the file must already exist is the connection's to check.
class TChooser final : public TParameterWidget<QWidget>
{
public:
  explicit TChooser(QWidget *parent, TeParameterKind kind = epaFile);

  QLineEdit *Edit() const { return m_edit; }
  QToolButton *Button() const { return m_button; }
  TeParameterKind Kind() const { return m_chooserKind; }
  // FILE or FOLDER; with images the button shows image 0 or 1.
  void SetKind(TeParameterKind kind);
  void SetImages(const QList<QPixmap> *images);

  QString Text() const override { return m_edit->text(); }
  void SetText(const QString &text) override;
  int Height() const override;

  void BrowseClick();
  void DoExit() { NotifyChange(); }

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void UpdateGlyph();

  QLineEdit *m_edit;
  QToolButton *m_button;
  TeParameterKind m_chooserKind = epaFile;
  const QList<QPixmap> *m_images = nullptr;
};

// The page the builder places its controls on, inside a form that grows when
// the page is taller than designed.
class TParameterPage final : public TcParameterHost
{
public:
  // form may be null: a dialog that sizes itself from the returned top.
  TParameterPage(QWidget *page, QWidget *form);

  QWidget *Page() const { return m_page; }
  // The choosers' glyphs: 0 file, 1 folder. Not owned. Until a dialog
  // gives its own, the style's file and folder images.
  void SetImages(const QList<QPixmap> *images) { m_images = images; }

  TcParameterControl *CreateControl(TeParameterKind kind) override;
  int Width() const override;
  void SetFormGrowth(int pixels) override;
  void SetTabPosition(TcParameterControl *control, int order) override;

private:
  QPointer<QWidget> m_page;
  QPointer<QWidget> m_form;
  QList<QPixmap> m_styleImages;
  const QList<QPixmap> *m_images = nullptr;
  int m_designedHeight = -1;
  QMap<int, QPointer<QWidget>> m_tabOrder;
};
