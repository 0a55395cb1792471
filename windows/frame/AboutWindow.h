#pragma once
// The About window: a borderless splash at start that closes itself, and the
// same window from Help > About, which stays until clicked.
#include <QDialog>
#include <QTimer>

class QLabel;
class TcPreferenceList;

class TfrmAbout final : public QDialog
{
  Q_OBJECT

public:
  static constexpr int SplashInterval = 4000; // ms

  // Closing frees the window.
  explicit TfrmAbout(QWidget *owner);

  void SetPreferences(TcPreferenceList *preferences) { m_preferences = preferences; }
  TcPreferenceList *Preferences() const { return m_preferences; }
  // The splash time; a value that is not positive keeps the splash until clicked.
  void SetInterval(int milliseconds) { m_interval = milliseconds; }
  int Interval() const { return m_interval; }
  bool TimerActive() const { return m_timer.isActive(); }
  QString VersionText() const;

protected:
  void showEvent(QShowEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

private:
  void FormShow();

  TcPreferenceList *m_preferences = nullptr;
  int m_interval = SplashInterval;
  QTimer m_timer;
  QLabel *m_logo = nullptr;
  QLabel *lblVersion = nullptr;
};
