#pragma once
// TSmoothLabel: a label of the smooth control family: fixed size, its
// text centred in its height, no fill, no border, no shadow.
#include "ui/Label.h"

class TSmoothLabel : public TLabel {
public:
    explicit TSmoothLabel(TComponent* owner);
};
