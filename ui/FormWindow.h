#pragma once
// The window toolkit's side of a tool window: a QWidget that the frame puts
// into its MDI area (as the widget of a QMdiSubWindow). Tool windows derive
// from it and implement the protocol operations of TcForm.
//
// Its close event runs the workspace's close protocol: an accepted close
// frees the window (and its MDI sub-window); a refused one minimises it.
// Alt+1 to Alt+5 anywhere inside the window do what the Tools menu items with
// those shortcuts do, in this window's workspace.
#include "ui/Form.h"

#include <QWidget>

class QMdiSubWindow;

class TcFormWindow : public QWidget, public TcForm
{
  Q_OBJECT

public:
  explicit TcFormWindow(TcFrameServices *mainForm, QWidget *parent = nullptr);

  QString Caption() const override;
  void SetCaption(const QString &caption) override;
  void ShowForm() override;
  void ActivateForm() override;
  bool CloseWindow() override;
  void DestroyWindow() override;

  // The MDI sub-window holding this window; null outside an MDI area.
  QMdiSubWindow *SubWindow() const;

protected:
  void closeEvent(QCloseEvent *event) override;
};
