#pragma once
// Page 4 of the main tab: creates the detail page's controls (poster, text
// panel, tags, preview strip, viewer and the NFO editor panel) at their
// design places. The detail page's behaviour binds to them by name.

class QWidget;

namespace vesk::ui
{

void buildDetailPage(QWidget *page);

} // namespace vesk::ui
