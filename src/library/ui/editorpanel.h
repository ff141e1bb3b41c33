#pragma once
// The library editor panel 图片框_设置窗口 that shows over the wall: creates
// its controls, hidden. The editor's behaviour binds to them by name.

class QFrame;
class QWidget;

namespace vesk::ui
{

QFrame *buildLibraryEditorPanel(QWidget *window);

} // namespace vesk::ui
