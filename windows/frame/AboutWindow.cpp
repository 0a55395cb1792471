/*
 * Builds a frameless, translucent, always-on-top About dialog that holds a painted logo and a
 * version label, and frees itself when closed. Each time it is shown, FormShow refills the version
 * text. It then either stops the single-shot timer, for a modal window, or starts it with
 * m_interval. The timer's timeout and any mouse press both close the window.
 */
#include "windows/frame/AboutWindow.h"

#include "foundation/TextRoutines.h"
#include "windows/frame/Icons.h"
#include "windows/frame/Timers.h"

#include <QLabel>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

TfrmAbout::TfrmAbout(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(u"About Morrowlane Software's Vantorel"_s);
  // 200/255 gives an opacity of about 0.78.
  setWindowOpacity(200.0 / 255.0);
  setFixedSize(564, 175);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);

  // Clicks on the pictures reach the window, which closes on any click.
  m_logo = new QLabel(this);
  m_logo->setGeometry(6, 7, 551, 161);
  m_logo->setPixmap(PaintAboutLogo(QSize(551, 161)));
  m_logo->setAttribute(Qt::WA_TransparentForMouseEvents);

  lblVersion = new QLabel(this);
  lblVersion->setObjectName(u"lblVersion"_s);
  // y = 175 - 47 - 6 = 122, so the 47-pixel label ends 6 px above the dialog's bottom edge, where
  // the bottom alignment puts its two lines.
  lblVersion->setGeometry(14, 175 - 47 - 6, 250, 47);
  lblVersion->setTextFormat(Qt::PlainText);
  lblVersion->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  QPalette navy = lblVersion->palette();
  navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
  lblVersion->setPalette(navy);
  lblVersion->setAttribute(Qt::WA_TransparentForMouseEvents);

  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, &QWidget::close);
}

QString TfrmAbout::VersionText() const
{
  return lblVersion->text();
}

void TfrmAbout::showEvent(QShowEvent *event)
{
  QDialog::showEvent(event);
  FormShow();
}

void TfrmAbout::FormShow()
{
  if (isModal())
    m_timer.stop();
  else
    StartIntervalTimer(m_timer, m_interval);
  lblVersion->setText(ProgramVersionText() + QLatin1Char('\n') + u"Full Version"_s);
}

void TfrmAbout::mousePressEvent(QMouseEvent *event)
{
  event->accept();
  close();
}
