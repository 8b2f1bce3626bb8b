// "Recognition Options": what recognition of the given page images looks for. The widget mirrors a
// RecognitionOptionControls; the blob is loaded when the dialog opens and stored when it closes,
// by "Begin Recognition" and by Cancel alike (Cancel then starts no recognition).
#pragma once

#include <QDialog>

#include "recognition/score/recognition_options.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;

namespace recognition::score {

class CRecogOptionsDlg : public QDialog {
    Q_OBJECT
public:
    CRecogOptionsDlg(platform::EnfDocumentSettings& blob, QWidget* parent = nullptr);

    void accept() override;
    void reject() override;

    // The controls as they stand.
    RecognitionOptionControls controls() const;
    // Shown as a page of another dialog: without buttons of its own; that dialog calls store().
    void setEmbedded();
    void store() { storeRecognitionOptions(controls(), m_blob); }

private:
    // Loads the controls from the blob.
    void load();
    // Greys "Implied" without triplets and the lyrics and language choices without text.
    void updateOptionControls();

    platform::EnfDocumentSettings& m_blob;
    QCheckBox* m_text;
    QCheckBox* m_triplets;
    QCheckBox* m_hymnal;
    QCheckBox* m_pedals;
    QCheckBox* m_bowings;
    QCheckBox* m_implied;
    QCheckBox* m_lyrics;
    QCheckBox* m_heavyBeams;
    QCheckBox* m_endings;
    QComboBox* m_language;
    QComboBox* m_joinOffset;
    QComboBox* m_partLinking;
    QComboBox* m_fretboard;
    QLabel* m_fretboardLabel;
    QDialogButtonBox* m_buttons = nullptr;
};

}  // namespace recognition::score
