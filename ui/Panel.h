#pragma once
// TPanel: a plain holding control. With its own background
// (ParentBackground false) it fills itself with its colour; a raised or
// lowered bevel draws a one-pixel edge.
#include "ui/Controls.h"

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* owner);

    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut bevel);

    void Paint(TCanvas& canvas) override;

private:
    TBevelCut bevelOuter_ = bvRaised;
};
