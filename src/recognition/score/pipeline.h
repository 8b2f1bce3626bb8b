// The stages of recognition, in the order they run: where a page image becomes a page of the
// score. Each line names the function that runs the stage, what it reads and what it writes.
// The driver (page_driver.cpp: analyse; recognition_batch.cpp: worker, readAnalysedPage,
// writeAnalysedPage, recognizeImageFiles) calls them in this order; a stage that finds nothing
// to go on ends its page there, with the page's report saying why.
//
// Each page on the batch's worker thread; nothing here touches the score.
//   GetNextRecognitionPage        the page source's next entry  -> the record's 1-bit image
//   pageViewOf                    the image                     -> a PageView of its rows
//   buildPageRuns                 the PageView                  -> PageRuns: row and column runs, units
//   findStaffLines                PageRuns                      -> StaveSystemList: staves, systems, skew
//   findBarlines                  PageRuns, staves              -> PageBarlines: bar-line tables
//   dropBrokenStaves              staves, bar-line tables       -> both without the staves whose lines
//                                                                  could not be repaired
//   ensureStaveStartBarlines      staves, bar-line table, runs  -> an opening bar line in every stave's row
//   placementOf                   staves, bar lines, runs       -> PagePlacement: the page as the score
//                                                                  will hold it
//   rewriteWrittenBarlines        staves, bar-line table, runs  -> each stave's row as the placement
//                                                                  writes it: one entry a bar line
//   barlineBoxes                  bar-line table                -> each stave's bar-line boxes but its
//                                                                  opening one
//   localizerBarlines             both bar-line tables          -> every bar line with its strokes
//                                                                  through the gap, for the localizer
//   recognizePageSigns            runs, staves, bar-line boxes  -> SignPassResult: clefs, keys, times
//                                                                  at the starts and after bar lines
//   (deskew retry)                the staves' skew              -> the page read again turned level
//                                                                  (RecognitionBatchSettings::deskewRetry)
//   fileSignChanges               SignPassResult                -> the localizer's clef, key and time
//                                                                  lists (no stem, head or rest there)
//   readPageChords                localizer, runs, staves,      -> stems, heads, beams, rests in the
//                                 signature ends                   localizer; PageMarks, diagrams
//     scanInterStaveMarks           dynamic and pedal marks, before the stems
//     searchChordDiagrams           fretboard grids above the systems
//     recognizeStaveChords          stems, heads and beams of every stave
//     PageLocalizer::buildPageMask  what is read so far whited on a copy of the page (staff lines
//                                   painted back); the accidentals looked for again on it
//     localizeInterStaveSymbols     rests and whole notes between the staves
//     arbitrateMarksAndSigns        marks, dots and key signatures two recognisers claim
//   dropKeyChangesReadAsAccidentals  localizer's key list       -> SignPassResult without them
//   takeClefChangesFoundWithTheChords localizer's clef list     -> SignPassResult with them
//   BeamList::dropUnwritable      the localizer's beams         -> the beams as they will be written
//   readPageSpanners              runs, staves, localizer       -> PageSpanners: ties, slurs, hairpins,
//                                                                  voltas, tuplet brackets
//
// Each page on the calling (UI) thread, into the score.
//   buildScoreFromPage / appendPageToScore  PagePlacement       -> the score's page, systems, staves,
//                                                                  bar lines
//   writePageSigns                SignPassResult                -> clefs, keys, times
//   writePageChords               localizer, PageChords         -> chords, rests, arpeggios, marks,
//                                                                  diagrams; measures numbered
//   writePageSpanners             PageSpanners                  -> ties, slurs, hairpins, voltas,
//                                                                  tuplets, grace notes
//   checkWrittenMeasures          the page's staves, the        -> every voice of every measure held
//                                 readings of measure_pass.cpp's   against its time signature
//                                 sources                          (checkPageMeasures): the readings
//                                                                  that make a measure add up kept, the
//                                                                  others listed (PageReport::measures)
//   applyKeyAlterations           staves, SignPassResult        -> accidentals the keys imply
//   RecognitionHooks::RecognizeSigns  the page just written     -> what a caller adds (nothing by default)
//   StoreRecognitionResult        the record                    -> the page source's result
//   fitPageToPaper                the record's paper            -> the page grown to it
//
// Once after the last page.
//   assignSlurVoices              the score's slurs             -> each slur in its stems' voice
//   fitPageToPaper                the batch's largest paper     -> every page of the batch grown to it
//   mapSystemLayouts              the systems' staves           -> the part's staff layout, each
//                                                                  system's mapping onto it
//   nameScorePartStaves           the part's staves             -> staff names, the score's tempo
//   RecognitionHooks::InsertRestsInEmptyMeasures  the score     -> rests in measures left empty
//
// By the caller (the application, tools/convert), on the finished score.
//   model::RunRecognitionCleanup  the score, join option, head width -> repairs; offset voices joined
#pragma once
