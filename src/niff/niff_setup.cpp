/*
 * Fills a fresh form with its setup section, taking the content from a plain spec and the field
 * widths from the variant. writeNiffSetup creates the chunk-length table, the info chunk, the
 * parts list, the string table, the fonts and the INFO items in that order, and gives the string
 * table back for further text. Names and font faces go through addNiffString first, and the
 * offsets it answers are then stored in the part and font chunks.
 */
#include "niff/niff_setup.h"

#include <new>

namespace niff {

namespace {

// Ffin counts as not 6b, so it takes the 6a chunk layouts and 16-bit string offsets.
bool is6b(NiffVariant v) { return v == NiffVariant::Niff6b; }

}  // namespace

std::unique_ptr<CNiffForm> createNiffForm(NiffVariant variant, std::unique_ptr<NiffArena> storage) {
    try {
        auto form = std::make_unique<CNiffForm>(
            variant == NiffVariant::Ffin ? CNiffForm::kFfinType : CNiffForm::kNiffType, std::move(storage));
        // A form can be constructed and still carry an error; that state and a thrown bad_alloc
        // both come out as null.
        if (form->error()) return nullptr;
        return form;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool addNiffString(CNiffStringTable& strings, NiffVariant variant, std::string_view text, std::int32_t* offset) {
    const std::int32_t at = strings.AddString(text, is6b(variant));
    // 0xFFFF is the "no string" value of a 16-bit field, so 65534 is the last usable offset.
    if (at < 0 || (!is6b(variant) && at > 65534)) return false;
    *offset = at;
    return true;
}

// Nothing is rolled back on failure: after a null result the form still holds the chunks created
// up to that point.
CNiffStringTable* writeNiffSetup(CNiffForm& form, const NiffSetupSpec& spec) {
    const bool b6 = is6b(spec.variant);
    const bool ffin = spec.variant == NiffVariant::Ffin;
    if (!(b6 ? static_cast<CNiffChunk*>(form.CreateChunkLengthTable6b())
             : static_cast<CNiffChunk*>(form.CreateChunkLengthTable6a())))
        return nullptr;

    CNiffChunk* nnfo = form.CreateNiffInfo();
    if (!nnfo) return nullptr;
    nnfo->SetVersion(ffin ? "1.0" : b6 ? "6b" : "6a");
    nnfo->SetDataByte8(2);
    nnfo->SetDataByte9(spec.standardUnits);
    nnfo->SetDataWord10(spec.absoluteUnits);
    nnfo->SetDataWord12(-1);
    if (ffin && spec.scoreParts > 1) {
        CNiffTag* t = form.AddPartCountTag(nnfo);
        if (!t) return nullptr;
        t->SetDataWord0(std::int16_t(spec.scoreParts));
    }

    // The parts loop needs both at once, because a part's strings must be in the table before
    // their offsets can be written.
    CNiffListChunk* parts = form.CreatePartsList();
    CNiffStringTable* strings = form.CreateStringTable();
    if (!parts || !strings) return nullptr;
    for (const NiffPartSpec& p : spec.parts) {
        CNiffChunk* part = b6 ? form.CreatePart6b(parts) : form.CreatePart6a(parts);
        std::int32_t name = 0, abbr = 0;
        if (!part || !addNiffString(*strings, spec.variant, ffin ? "" : p.name, &name) ||
            !addNiffString(*strings, spec.variant, ffin ? "" : p.abbreviation, &abbr))
            return nullptr;
        part->SetDataWord0(p.id);
        if (b6) {
            part->SetDataLong2(name);
            part->SetDataLong6(abbr);
        } else {
            part->SetDataWord2(std::int16_t(name));
            part->SetDataWord4(std::int16_t(abbr));
        }
        // The two offsets follow the 2-byte id: 2 + 2 * 4 = 10 in 6b, 2 + 2 * 2 = 6 otherwise.
        // With these four bytes a 6b part is 14 long, the length by which the validator tells 6b.
        const std::size_t at = b6 ? 10 : 6;
        part->setByte(at, p.staves);
        part->setByte(at + 1, 0xFF);  // MIDI channel: none
        part->setByte(at + 2, 0xFF);  // MIDI cable: none
        part->setByte(at + 3, std::uint8_t(p.transpose));
        if (!ffin) {
            for (int verse = 1; verse <= 4; ++verse) {
                CNiffTag* t = form.AddVerseOffsetTag(part);
                if (!t) return nullptr;
                t->SetDataByte0(std::uint8_t(verse));
                t->SetDataWord1(std::int16_t((verse - 1) * 10));
            }
        }
    }

    CNiffListChunk* fonts = form.CreateFontsList();
    if (!fonts) return nullptr;
    for (const NiffFontSpec& f : spec.fonts) {
        CNiffChunk* fntd = b6 ? form.CreateFontDescription6b(fonts) : form.CreateFontDescription6a(fonts);
        std::int32_t face = 0;
        if (!fntd || !addNiffString(*strings, spec.variant, f.face, &face)) return nullptr;
        const std::size_t sw = b6 ? 4 : 2;
        if (b6) fntd->SetDataLong0(face); else fntd->SetDataWord0(std::int16_t(face));
        // The spec's height is negative, so the factor turns it positive: -12 is stored as 240.
        fntd->setWord(sw, std::uint16_t(std::int16_t(f.height * -20)));
        fntd->setWord(sw + 2, 0);
        fntd->setWord(sw + 4, 0xFFFF);
        // The bold bit needs a weight of exactly 700. Bold italic gives 1 | 2 = 3.
        fntd->setByte(sw + 6, std::uint8_t((f.weight == 700 ? 1 : 0) | (f.italic ? 2 : 0) | (f.underline ? 4 : 0)));
    }

    CNiffListChunk* info = form.CreateInfoList();
    if (!info) return nullptr;
    // Pairs a creating method with its text, so that one loop makes the items and tests them for
    // null.
    struct Item {
        CNiffInfoItem* (CNiffForm::*create)(CNiffListChunk*);
        std::string text;
    };
    std::vector<Item> items = {
        {&CNiffForm::CreateInfoICOP, std::string(ffin ? "FFIN" : "NIFF") + " conversion: " + kNiffCopyrightTail},
        {&CNiffForm::CreateInfoIENG, kNiffEngineer},
        {&CNiffForm::CreateInfoISFT, kNiffSoftware},
    };
    if (!spec.composer.empty()) items.push_back({&CNiffForm::CreateInfoIART, spec.composer});
    if (!spec.title.empty()) items.push_back({&CNiffForm::CreateInfoINAM, spec.title});
    for (const Item& it : items) {
        CNiffInfoItem* item = (form.*it.create)(info);
        if (!item) return nullptr;
        item->SetText(it.text);
    }
    // Catches a failure that the form has recorded but that no null pointer showed above.
    return form.error() ? nullptr : strings;
}

std::filesystem::path makePartFileName(const std::filesystem::path& path, int index) {
    const std::string suffix = "_part" + std::to_string(index + 1);
    std::filesystem::path out = path;
    // Only the last extension is split off: "a.b.nif" with index 1 gives "a.b_part2.nif".
    if (path.has_extension() && path.stem() != "") {
        out.replace_filename(path.stem().string() + suffix + path.extension().string());
    } else {
        out.replace_filename(path.filename().string() + suffix);
    }
    return out;
}

}  // namespace niff
