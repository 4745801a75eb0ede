#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace ondalis {

// What assistive technology sees of the kit's controls, as one factory for
// QAccessible::installFactory, to install before any control exists (Qt keeps the first
// interface it makes for an object). It picks by type, so a renamed class keeps its view:
// - TLedButton: a checkable button, pressed and checked while Down, the LED in the description;
// - TPotiSlide, TSlider: sliders with a read-only value (the pot named by its caption);
// - TMeter270 (dial), TMeterPanelV (progress bar): a read-only value within the scale, named
//   by the caption, the readout as text and description;
// - TGaugeGp: a progress bar with a read-only value;
// - TNumEdit: editable text with the committed value;
// - TRotLabel: static text named by its caption.
// nullptr for anything else, which Qt then handles.
QAccessibleInterface* kitAccessibleFactory(const QString& classname, QObject* object);

}  // namespace ondalis
