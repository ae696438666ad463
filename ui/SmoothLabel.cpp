/*
 * Sets up a fixed 120 by 29 label with its text centred vertically.
 */
#include "ui/SmoothLabel.h"

TSmoothLabel::TSmoothLabel(TComponent* owner) : TLabel(owner) {
    SetAutoSize(false);
    SetLayout(tlCenter);
    SetBounds(0, 0, 120, 29);
}
