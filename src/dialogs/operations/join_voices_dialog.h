// Join Voices: the largest horizontal distance at which two offset voices are joined into one
// chord, 1 to 20; a number outside is refused and the window stays open.
#pragma once

#include <QDialog>

namespace framework {
class RangeField;
}

namespace dialogs {

class JoinVoicesDialog : public QDialog {
public:
    static constexpr int kMinDistance = 1;
    static constexpr int kMaxDistance = 20;

    JoinVoicesDialog(int distance, QWidget* parent = nullptr);
    framework::RangeField* field() const { return m_field; }
    int distance() const { return m_distance; }
    void accept() override;

private:
    framework::RangeField* m_field = nullptr;
    int m_distance = 0;
};

// The distance in and, on OK, out; false on Cancel.
bool RunJoinVoicesDialog(int& distance, QWidget* parent);

}  // namespace dialogs
