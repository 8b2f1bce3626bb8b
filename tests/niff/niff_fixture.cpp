/*
 * Builds small NIFF files in memory through the form writer and finds the size fields in the
 * finished bytes. smallFile hands the spec from twoPartSpec to writeNiffSetup and keeps the string
 * table it returns, so that staff names can still be added while the staves are written. Page,
 * system and staff are opened from the outside in, and the staff's symbols, created with a null
 * parent, depend on the OpenStaff call before them.
 */
#include "niff/niff_fixture.h"

#include <functional>

#include "platform/byte_cursor.h"

using namespace niff;

namespace niff_test {

NiffSetupSpec twoPartSpec(NiffVariant variant) {
    NiffSetupSpec spec;
    spec.variant = variant;
    spec.parts = {{0, "Violin", "Vl.", 1, 0}, {1, "Piano", "Pno.", 1, -12}};
    spec.fonts = {{"Times", -12, 400, false, false}, {"Times", -16, 700, true, true}};
    spec.title = "Fixture";
    return spec;
}

std::vector<std::uint8_t> smallFile(NiffVariant variant) {
    auto form = createNiffForm(variant);
    CNiffStringTable* strings = writeNiffSetup(*form, twoPartSpec(variant));
    const bool b6 = variant == NiffVariant::Niff6b;
    CNiffListChunk* page = form->OpenPage();
    CNiffChunk* pghd = form->CreatePageHeader(page);
    form->AddWidthTag(pghd)->SetDataWord0(2480);
    form->AddHeightTag(pghd)->SetDataWord0(3508);
    CNiffListChunk* system = form->OpenSystem(-1);
    CNiffChunk* syhd = form->CreateSystemHeader(system);
    form->AddAbsPlacementTag(syhd)->SetDataWord2(200);
    CNiffListChunk* grup = form->CreateGroupingsList(system);
    CNiffChunk* stfg = form->CreateStaffGrouping(grup);
    stfg->SetDataByte0(3);
    stfg->SetDataWord1(0);
    stfg->SetDataWord3(1);
    // Counts across both staves, so the slurs get ids 0 and 1 and chunks of different staves are
    // not tied together.
    std::int16_t nextId = 0;
    for (int staff = 0; staff < 2; ++staff) {
        form->OpenStaff(-1, -1);
        CNiffChunk* sthd = form->CreateStaffHeader(nullptr);
        form->AddAnchorOverrideTag(sthd)->SetDataLong0(fourcc("pghd"));
        form->AddPartIdTag(sthd)->SetDataWord0(std::int16_t(staff));
        form->AddIdTag(sthd)->SetDataWord0(0);
        std::int32_t name = 0;
        addNiffString(*strings, variant, staff ? "Piano" : "Violin", &name);
        CNiffChunk* text = b6 ? form->CreateText6b(nullptr) : form->CreateText6a(nullptr);
        // The offset set by addNiffString is stored in 32 bits for 6b and in 16 bits for the other
        // layout.
        if (b6) text->SetDataLong0(name); else text->SetDataWord0(std::int16_t(name));
        form->AddStaffNameTag(text);
        form->AddFontIdTag(text)->SetDataWord0(1);
        CNiffChunk* measure = form->CreateTimeSlice(nullptr);
        measure->SetDataByte0(1);
        measure->SetDataRational1(0, 1);
        const std::int16_t slurId = nextId++;
        for (int event = 0; event < 2; ++event) {
            CNiffChunk* slice = form->CreateTimeSlice(nullptr);
            slice->SetDataByte0(2);
            slice->SetDataRational1(std::int16_t(event), 4);
            CNiffChunk* stem = form->CreateStem(nullptr);
            form->AddHeightTag(stem)->SetDataWord0(35);
            form->AddVoiceIdTag(stem)->SetDataWord0(0);
            CNiffChunk* note = form->CreateNoteHead(nullptr);
            note->SetDataByte0(3);
            note->SetDataByte1(std::uint8_t(event + 2));
            note->SetDataRational2(1, 4);
            CNiffChunk* acdl = form->CreateAccidental(nullptr);
            acdl->SetDataByte0(2);
            form->AddPlacementTag(acdl);
            CNiffChunk* slur = form->CreateSlur(nullptr);
            form->AddIdTag(slur)->SetDataWord0(slurId);
            // Both slur chunks of a staff share one id; the first alone announces the two nodes.
            if (event == 0) form->AddNodeCountTag(slur)->SetDataWord0(2);
        }
        CNiffChunk* barl = form->CreateBarline(nullptr);
        barl->SetDataByte0(1);
        barl->SetDataByte1(1);
        barl->SetDataWord2(1);
    }
    return form->bytes();
}

std::vector<std::size_t> sizeFieldOffsets(const std::vector<std::uint8_t>& file) {
    std::vector<std::size_t> out = {4};
    // A std::function, because the lambda has to call itself for nested lists.
    std::function<void(std::size_t, std::size_t)> walk = [&](std::size_t pos, std::size_t end) {
        while (pos + 8 <= end) {
            out.push_back(pos + 4);
            const std::uint32_t size = platform::loadU32be(&file[pos + 4]);
            // A list's children start after its id, size and list type, 12 bytes in, and end where
            // its size says.
            if (platform::loadU32be(&file[pos]) == fourcc("LIST")) walk(pos + 12, pos + 8 + size);
            // Odd sizes are followed by a pad byte that the size leaves out: a chunk of size 5
            // takes 8 + 5 + 1 = 14 bytes.
            pos += 8 + size + (size & 1);
        }
    };
    walk(12, file.size());
    return out;
}

}  // namespace niff_test
