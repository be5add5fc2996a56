#pragma once

// The orientations the app's window allows, as the application delegate
// keeps them. TLTools::allowRotation writes them through this interface, so
// the shared helpers reach the delegate without linking the app itself
// (which links every screen, the web pages included).
class TLOrientationMaskOwner {
public:
    virtual ~TLOrientationMaskOwner() = default;
    // An os::InterfaceOrientationMask; 0 until a screen sets it.
    virtual unsigned mask() const = 0;
    virtual void setMask(unsigned mask) = 0;
};
