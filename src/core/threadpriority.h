#pragma once
// Background threads run below the UI thread.

namespace vesk
{

// Puts the calling thread at nice 10, so that on a busy machine the window
// and the display server it draws through get a core first and background
// work waits instead. (QThread's priorities do nothing under Linux's normal
// scheduler.) A thread that was lowered already is left as it is, so pooled
// threads may call it at the start of every task.
void lowerThreadPriority();

} // namespace vesk
