// Step Drawing: while the application's step-drawing bit is on, the drawing of a page stops after
// each record and shows its offset and tag ("0128 - stem"); OK draws the next one, Cancel lets the
// rest of the page draw and turns step drawing off.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <utility>

#include "model/draw/draw_hooks.h"
#include "platform/scoped_install.h"
#include "store/record_types.h"

namespace dialogs {

// "%04d - %c%c%c%c": the record offset and the tag's four characters (unprintable ones as '?').
QString StepDrawingCaption(int offset, store::TagWord tag);

class StepDrawingDialog : public QDialog {
public:
    StepDrawingDialog(int offset, store::TagWord tag, QWidget* parent = nullptr);
};

// True on OK (go on stepping).
bool RunStepDrawingDialog(int offset, store::TagWord tag, QWidget* parent);

// The drawing hooks with the stop filled in; the rest draws as the null hooks.
class StepDrawingHooks : public model::draw::NullDrawHooks {
public:
    using Ask = std::function<bool(int offset, store::TagWord tag)>;
    // `ask` answers for the dialog (tests script it); by default the dialog is shown.
    explicit StepDrawingHooks(Ask ask = {});
    bool StepDrawingOn(model::ScoreModel& model) override;
    bool StepDrawingStop(model::ScoreModel& model, int row, int offset) override;
    void EndStepDrawing(model::ScoreModel& model) override;

private:
    Ask m_ask;
};

// Installs StepDrawingHooks for its lifetime.
class ScopedStepDrawing {
public:
    explicit ScopedStepDrawing(StepDrawingHooks::Ask ask = {}) : m_hooks(std::move(ask)) {}

private:
    StepDrawingHooks m_hooks;
    platform::ScopedHooks<model::draw::DrawHooks> m_installed{model::draw::installDrawHooks, &m_hooks};
};

}  // namespace dialogs
