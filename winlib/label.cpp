/*
 * Sets a label's text and at once resizes the label to fit it.
 */
#include "label.h"

namespace winlib {

void TLabel::SetCaption(const QString& caption)
{
    setText(caption);
    adjustSize();
}

}  // namespace winlib
