/*
 * Each TApplicationEvents joins the global Application's listener list when built and leaves it
 * when destroyed.
 */
#include "ui/ApplicationEvents.h"

#include "ui/Application.h"

TApplicationEvents::TApplicationEvents(TComponent* owner) : TComponent(owner) {
    Application->AddApplicationEvents(this);
}

TApplicationEvents::~TApplicationEvents() { Application->RemoveApplicationEvents(this); }
