#pragma once
// "Preferences": edits a copy of the preference store. TcPreferenceList::Edit
// makes the copy, hands it to this window through its edit hook and, when the
// user accepts, copies it back, saves it, and the frame applies it to every
// open window. The window only moves values between the copy and its
// controls: switches as check boxes, two numbers as digit-only edits with
// up-down buttons, colours and fonts as swatches. Cancel (or Escape) leaves
// the copy unread, so nothing changes.
#include "foundation/PreferenceLib.h"

#include <QDialog>
#include <QList>
#include <QPixmap>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;
class QPushButton;

class TPreferencePanel;

// Two stacked arrow buttons that step a number, as the toolkit's up-down
// control: up is true for the upper button.
class TUpDown final : public QWidget
{
public:
  explicit TUpDown(QWidget *parent = nullptr);
  QToolButton *UpButton() const { return m_up; }
  QToolButton *DownButton() const { return m_down; }
  void SetOnClick(std::function<void(bool up)> handler) { m_onClick = std::move(handler); }

private:
  QToolButton *m_up;
  QToolButton *m_down;
  std::function<void(bool up)> m_onClick;
};

class TfrmPreferences final : public QDialog
{
public:
  enum TePage : int { pgSchemaExplorer, pgSqlConsole, pgQueryBuilder, pgSessionManager, pgHighlighting };

  explicit TfrmPreferences(QWidget *parent = nullptr);

  // The store copy to edit; without one the window shows and stores nothing.
  TcPreferenceList *Preferences() const { return m_preferences; }
  void SetPreferences(TcPreferenceList *preferences) { m_preferences = preferences; }

  void btnOKClick();
  void btnudFieldDisplayWidthClick(bool up);
  void edtFieldDisplayWidthExit();
  void udTimeIntervalClick(bool up);
  void btnEnableHilightingClick();
  void btnEnableTimerClick();

  QTabWidget *Pages() const { return m_pages; }
  // The check box or swatch that edits the named preference; null for others.
  QCheckBox *SwitchFor(const QString &preference) const;
  TPreferencePanel *SwatchFor(const QString &preference) const;
  QList<TPreferencePanel *> Swatches() const;
  QLineEdit *FieldWidthEdit() const { return edtFieldDisplayWidth; }
  TUpDown *FieldWidthUpDown() const { return btnudFieldDisplayWidth; }
  QLineEdit *TimeIntervalEdit() const { return edtTimeInterval; }
  TUpDown *TimeIntervalUpDown() const { return udTimeInterval; }
  QLabel *TimeIntervalLabel() const { return m_lblTimeInterval; }
  QGroupBox *HighlightingColors() const { return grpHighlightingColor; }
  QPushButton *OKButton() const { return m_btnOK; }
  QPushButton *CancelButton() const { return m_btnCancel; }

  // Installs the window as TcPreferenceList's edit hook; the program calls it once.
  static void Install();

protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  struct TsSwitch
  {
    QCheckBox *Box;
    TcSwitchPreference Preference;
  };
  struct TsSwatch
  {
    TPreferencePanel *Panel;
    QString Preference;
  };

  QWidget *BuildSchemaExplorerPage();
  QWidget *BuildSqlConsolePage();
  QWidget *BuildQueryBuilderPage();
  QWidget *BuildSessionManagerPage();
  QWidget *BuildHighlightingPage();
  QCheckBox *AddSwitch(QWidget *page, const QString &caption, const TcSwitchPreference &preference);
  // A group of swatches: {caption, preference} rows, all in one mode.
  QGroupBox *AddSwatchGroup(QWidget *page, const QString &title, bool fonts,
                            const QList<std::pair<QString, QString>> &rows,
                            QList<QLabel *> *labels = nullptr);
  QLineEdit *AddNumberEdit(QWidget *page);
  void FormShow();

  TcPreferenceList *m_preferences = nullptr;
  bool m_shown = false;
  QPixmap m_colorGlyph;
  QPixmap m_fontGlyph;
  QList<TsSwitch> m_switches;
  QList<TsSwatch> m_swatches;

  QTabWidget *m_pages = nullptr;
  QLineEdit *edtFieldDisplayWidth = nullptr;
  TUpDown *btnudFieldDisplayWidth = nullptr;
  QLineEdit *edtTimeInterval = nullptr;
  TUpDown *udTimeInterval = nullptr;
  QLabel *m_lblTimeInterval = nullptr;
  QCheckBox *btnEnableTimer = nullptr;
  QCheckBox *btnEnableHilighting = nullptr;
  QGroupBox *grpHighlightingColor = nullptr;
  QList<QLabel *> m_highlightingLabels;
  QPushButton *m_btnOK = nullptr;
  QPushButton *m_btnCancel = nullptr;
  QPushButton *m_btnHelp = nullptr;
};
