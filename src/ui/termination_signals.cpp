#include "ui/termination_signals.h"

#include "platform/interrupts.h"

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent),
      requests_(std::make_unique<orvane::platform::TerminationRequests>([this](int number) {
        // From the requests' own thread to the user-interface thread; a call
        // still queued when this object goes is dropped with it.
        QMetaObject::invokeMethod(
            this, [this, number] { emit received(number); }, Qt::QueuedConnection);
      })) {}

// The requests' thread is ended before the rest goes.
TerminationSignals::~TerminationSignals() { requests_.reset(); }

bool TerminationSignals::isActive() const { return requests_->active(); }
