// Edit > Unify Signatures and the unification offered after a recognition: the choices of their
// dialogs and the bodies that run the unify operations over the document's score.
#pragma once

namespace document {

class CEMFDoc;

// What Unify Score chose. A basis of 0 is the first of its two radio buttons: key and time
// "Based on key signatures found in 1st system.", clefs "Based on 1st measure of each system".
struct UnifyChoice {
    bool keyAndTime = true;
    bool clefs = false;
    int keyBasis = 1;
    int clefBasis = 0;
    bool emptyRests = false;
};

// Clefs, then key and time signatures, then the rests of empty measures, as chosen, from row 0's
// score part: one undo step, the MIDI made once at the end. True when the score changed.
bool UnifySignatures(CEMFDoc& doc, const UnifyChoice& choice);

// Bits of the value the after-recognition question works on.
inline constexpr int kUnifyAnswerYes = 1;
inline constexpr int kUnifyShowQuestion = 2;

// The key and time signatures unified on the first staff of each system, as after a recognition
// answered yes: one undo step, the document marked modified. True when the score changed.
bool UnifyAfterRecognition(CEMFDoc& doc);

}  // namespace document
