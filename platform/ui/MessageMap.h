// Message maps and event sink maps as tables of a class.
//
//   class CTimesPage : public plat::ui::PropertyPage {
//       void OnChangeEditTimesInject();
//       void OnChangeFpspread1(int32_t column, int32_t row);
//       void OnLeaveCellFpspread1(int32_t col, int32_t row, int32_t newCol, int32_t newRow,
//                                 bool* cancel);
//       static const plat::ui::MessageEntry kMessages[];
//       std::span<const plat::ui::MessageEntry> GetMessageMap() const override { return kMessages; }
//       ...
//   };
//   constexpr plat::ui::MessageEntry CTimesPage::kMessages[] = {
//       plat::ui::OnEnChange<&CTimesPage::OnChangeEditTimesInject>(220),
//       plat::ui::OnWmPaint<&CTimesPage::OnPaint>(),
//       plat::ui::OnCommand<&CTimesPage::OnDeleteEvent>(32772),
//   };
//   constexpr plat::ui::EventSinkEntry CTimesPage::kEvents[] = {
//       plat::ui::OnEvent<&CTimesPage::OnChangeFpspread1>(303, 4),
//   };
//
// The first row that matches a message handles it. An event handler's
// parameters take the event's arguments in order: int32_t (VT_I4, or VT_I2
// widened), int16_t (VT_I2), double (VT_R8), bool (VT_BOOL), BSTR (VT_BSTR), and
// the by-reference arguments bool* (VT_BOOL | VT_BYREF, written back) and
// int16_t* (VT_I2 | VT_BYREF). A count or type that does not fit answers
// DISP_E_BADPARAMCOUNT or DISP_E_TYPEMISMATCH to the control, and the handler
// is not called.
#pragma once

#include <cstdint>
#include <tuple>
#include <utility>

#include "platform/ui/Window.h"

namespace plat::ui {

namespace detail {

template <class F>
struct MemberOf;
template <class T, class R, class... A>
struct MemberOf<R (T::*)(A...)> {
    using Class = T;
};

template <auto F>
using ClassOf = typename MemberOf<decltype(F)>::Class;

template <auto F>
LRESULT CommandThunk(Wnd* wnd, WPARAM, LPARAM) {
    (static_cast<ClassOf<F>*>(wnd)->*F)();
    return 0;
}
template <auto F>
LRESULT CommandIdThunk(Wnd* wnd, WPARAM wParam, LPARAM) {
    (static_cast<ClassOf<F>*>(wnd)->*F)(UINT(LoWord(wParam)));
    return 0;
}
template <auto F>
LRESULT TimerThunk(Wnd* wnd, WPARAM wParam, LPARAM) {
    (static_cast<ClassOf<F>*>(wnd)->*F)(uintptr_t(wParam));
    return 0;
}

template <class A>
struct EventArg;
template <>
struct EventArg<int32_t> {
    int32_t value = 0;
    bool From(VARIANT& v) {
        if (v.vt == VT_I4) value = v.lVal;
        else if (v.vt == VT_I2) value = v.iVal;
        else return false;
        return true;
    }
    int32_t Get() { return value; }
    void Back() {}
};
template <>
struct EventArg<int16_t> {
    int16_t value = 0;
    bool From(VARIANT& v) {
        if (v.vt != VT_I2) return false;
        value = v.iVal;
        return true;
    }
    int16_t Get() { return value; }
    void Back() {}
};
template <>
struct EventArg<double> {
    double value = 0;
    bool From(VARIANT& v) {
        if (v.vt != VT_R8) return false;
        value = v.dblVal;
        return true;
    }
    double Get() { return value; }
    void Back() {}
};
template <>
struct EventArg<bool> {
    bool value = false;
    bool From(VARIANT& v) {
        if (v.vt != VT_BOOL) return false;
        value = v.boolVal != VARIANT_FALSE;
        return true;
    }
    bool Get() { return value; }
    void Back() {}
};
template <>
struct EventArg<BSTR> {
    BSTR value = nullptr;
    bool From(VARIANT& v) {
        if (v.vt != VT_BSTR) return false;
        value = v.bstrVal;
        return true;
    }
    BSTR Get() { return value; }
    void Back() {}
};
template <>
struct EventArg<bool*> {
    VARIANT_BOOL* target = nullptr;
    bool value = false;
    bool From(VARIANT& v) {
        if (v.vt != (VT_BYREF | VT_BOOL) || !v.pboolVal) return false;
        target = v.pboolVal;
        value = *target != VARIANT_FALSE;
        return true;
    }
    bool* Get() { return &value; }
    void Back() { *target = value ? VARIANT_TRUE : VARIANT_FALSE; }
};
template <>
struct EventArg<int16_t*> {
    int16_t* target = nullptr;
    bool From(VARIANT& v) {
        if (v.vt != (VT_BYREF | VT_I2) || !v.piVal) return false;
        target = v.piVal;
        return true;
    }
    int16_t* Get() { return target; }
    void Back() {}
};

template <auto F, class T, class... A, size_t... I>
HRESULT CallEvent(Wnd* wnd, DISPPARAMS* params, std::index_sequence<I...>) {
    std::tuple<EventArg<A>...> args;
    const uint32_t n = params ? params->cArgs : 0;
    if (n != sizeof...(A)) return DISP_E_BADPARAMCOUNT;
    // rgvarg holds the arguments last first.
    const bool ok = (std::get<I>(args).From(params->rgvarg[n - 1 - I]) && ... && true);
    if (!ok) return DISP_E_TYPEMISMATCH;
    (static_cast<T*>(wnd)->*F)(std::get<I>(args).Get()...);
    (std::get<I>(args).Back(), ...);
    return S_OK;
}

template <auto F, class M = decltype(F)>
struct EventCaller;
template <auto F, class T, class... A>
struct EventCaller<F, void (T::*)(A...)> {
    static HRESULT Call(Wnd* wnd, DISPPARAMS* params) {
        return CallEvent<F, T, A...>(wnd, params, std::index_sequence_for<A...>{});
    }
};

}  // namespace detail

// WM_COMMAND notifications of control `id`.
template <auto F>
constexpr MessageEntry OnNotification(UINT code, int id) {
    return {WM_COMMAND, code, id, id, &detail::CommandThunk<F>};
}
template <auto F> constexpr MessageEntry OnEnChange(int id) { return OnNotification<F>(EN_CHANGE, id); }
template <auto F> constexpr MessageEntry OnEnSetFocus(int id) { return OnNotification<F>(EN_SETFOCUS, id); }
template <auto F> constexpr MessageEntry OnEnKillFocus(int id) { return OnNotification<F>(EN_KILLFOCUS, id); }
template <auto F> constexpr MessageEntry OnBnClicked(int id) { return OnNotification<F>(BN_CLICKED, id); }
template <auto F> constexpr MessageEntry OnBnSetFocus(int id) { return OnNotification<F>(BN_SETFOCUS, id); }
template <auto F> constexpr MessageEntry OnCbnSelChange(int id) { return OnNotification<F>(CBN_SELCHANGE, id); }
template <auto F> constexpr MessageEntry OnCbnSetFocus(int id) { return OnNotification<F>(CBN_SETFOCUS, id); }
// A menu command (WM_COMMAND with code 0).
template <auto F> constexpr MessageEntry OnCommand(int id) { return OnNotification<F>(0, id); }
// Menu commands first..last; the handler takes the command id.
template <auto F>
constexpr MessageEntry OnCommandRange(int first, int last) {
    return {WM_COMMAND, 0, first, last, &detail::CommandIdThunk<F>};
}
template <auto F> constexpr MessageEntry OnWmPaint() { return {WM_PAINT, 0, 0, 0, &detail::CommandThunk<F>}; }
// WM_TIMER; the handler takes the timer id.
template <auto F> constexpr MessageEntry OnWmTimer() { return {WM_TIMER, 0, 0, 0, &detail::TimerThunk<F>}; }

// Event `dispid` of the ActiveX control `controlId`.
template <auto F>
constexpr EventSinkEntry OnEvent(int controlId, DISPID dispid) {
    return {controlId, dispid, &detail::EventCaller<F>::Call};
}

}  // namespace plat::ui
