#include "ui/HeaderTracking.h"

#include <QEvent>
#include <QHeaderView>

TcHeaderTracking::TcHeaderTracking(QHeaderView *header, Event begin, Event track, Event end)
    : QObject(header), m_header(header), m_viewport(header->viewport()), m_begin(std::move(begin)),
      m_track(std::move(track)), m_end(std::move(end))
{
  m_viewport->installEventFilter(this);
  // Sections also change size when the view lays its columns out: only a
  // change while the mouse is held on the header is a drag.
  connect(header, &QHeaderView::sectionResized, this, [this](int column, int oldWidth, int newWidth) {
    if (!m_pressed)
      return;
    if (!m_started) {
      m_started = true;
      m_begin(column, oldWidth);
    }
    m_column = column;
    m_track(column, newWidth);
  });
  connect(header, &QHeaderView::sectionHandleDoubleClicked, this,
          [this](int column) { m_end(column, m_header->sectionSize(column)); });
}

bool TcHeaderTracking::eventFilter(QObject *watched, QEvent *event)
{
  // Compared with the pointer kept: the header may be half destroyed here.
  if (watched == m_viewport) {
    if (event->type() == QEvent::MouseButtonPress) {
      m_pressed = true;
      m_started = false;
    } else if (event->type() == QEvent::MouseButtonRelease) {
      const bool ended = m_started;
      m_pressed = m_started = false;
      if (ended)
        m_end(m_column, m_header->sectionSize(m_column));
    }
  }
  return QObject::eventFilter(watched, event);
}
