// Step Drawing: while the application's step-drawing bit is on, the drawing of a page stops after
// each record and shows its offset and tag ("0128 - stem"); OK draws the next one, Cancel lets the
// rest of the page draw and turns step drawing off.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "model/draw/draw_hooks.h"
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

// The drawing hooks with the stop filled in; every other call goes to the hooks installed before.
class StepDrawingHooks : public model::draw::DrawHooks {
public:
    using Ask = std::function<bool(int offset, store::TagWord tag)>;
    // `ask` answers for the dialog (tests script it); by default the dialog is shown.
    explicit StepDrawingHooks(model::draw::DrawHooks& next, Ask ask = {});
    void DrawScoreText(model::ScoreModel& model, int row, model::Painter& painter, int offset,
                       const model::StaffMetrics& m) override {
        m_next.DrawScoreText(model, row, painter, offset, m);
    }
    bool IsEditedText(model::ScoreModel& model, int row, int offset) override { return m_next.IsEditedText(model, row, offset); }
    void DrawEditedText(model::ScoreModel& model, int row, model::Painter& painter, const model::StaffMetrics& m) override {
        m_next.DrawEditedText(model, row, painter, m);
    }
    void DrawErrorMarks(model::ScoreModel& model, int row, model::Painter& painter, const model::StaffMetrics& m,
                        int lines) override {
        m_next.DrawErrorMarks(model, row, painter, m, lines);
    }
    bool StepDrawingOn(model::ScoreModel& model) override;
    bool StepDrawingStop(model::ScoreModel& model, int row, int offset) override;
    void EndStepDrawing(model::ScoreModel& model) override;

private:
    model::draw::DrawHooks& m_next;
    Ask m_ask;
};

// Installs StepDrawingHooks over the current hooks for its lifetime.
class ScopedStepDrawing {
public:
    explicit ScopedStepDrawing(StepDrawingHooks::Ask ask = {});
    ~ScopedStepDrawing();
    ScopedStepDrawing(const ScopedStepDrawing&) = delete;
    ScopedStepDrawing& operator=(const ScopedStepDrawing&) = delete;

private:
    model::draw::DrawHooks* m_previous;
    StepDrawingHooks m_hooks;
};

}  // namespace dialogs
