#pragma once
// The three notifications of a divider drag in a table view's horizontal
// header, shared by the result grid and the editable grid: the drag begins
// (with the width before it), tracks (every new width) and ends (the final
// width); a double click on a divider ends one as well. The view owns the
// tracker and keeps its header alive with it.
#include <QObject>

#include <functional>

class QHeaderView;

class TcHeaderTracking final : public QObject
{
public:
  using Event = std::function<void(int column, int width)>;

  TcHeaderTracking(QHeaderView *header, Event begin, Event track, Event end);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QHeaderView *m_header;
  QObject *m_viewport;
  Event m_begin;
  Event m_track;
  Event m_end;
  bool m_pressed = false;
  bool m_started = false;
  int m_column = -1;
};
