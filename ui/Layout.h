#pragma once
// Window layouts as data: one XML file per form or frame, read before the
// constructor's own work as a form resource is streamed in.
//
//   <TFrame Inherits="Frmbasepanel" Width="614" Height="171" Color="clBlack"
//           ParentBackground="false">
//     <TPanel Name="Panel1" Left="5" Top="5" Width="604" Height="160" BevelOuter="bvNone">
//       <TImage Name="Image1" Left="19" Top="8" AutoSize="true" Picture="Notice/Icon.png"/>
//       <TLabel Name="lblMessage" Caption="..." Font.Height="-16" WordWrap="true"/>
//       <TImage Name="imgApply" Tag="1" Visible="false" OnClick="imgApplyClick"/>
//     </TPanel>
//     <TTimer Name="Timer1" Enabled="false" Interval="5000" OnTimer="Timer1Timer"/>
//   </TFrame>
//
// The root element is TForm or TFrame and sets the root's own properties;
// Inherits first reads another layout (the base class's) into the same
// root, and an element whose Name is already there changes that component.
// Each element inside creates a component of its class, owned by the root
// and placed in the control it lies in. Attributes are properties, set in
// the order written; colours are names (clRed), $00BBGGRR or 0x00BBGGRR;
// Picture attributes name a PNG or JPEG file below the layout folder
// (absolute paths and ".." are refused). A combo box holds its items as
// <Item Caption="..." Tag="..." Visible="..."/>. Event properties (On...)
// name handlers bound by TLayoutBindings; the bindings also name the
// fields that receive components. An unknown class, property, value,
// handler or field is an EReadError; a picture that cannot be read is
// logged and left empty.
#include <any>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/Classes.h"

class TLayoutBindings {
public:
    struct Field {
        std::string Name;
        std::function<bool(TComponent*)> Bind;  // false when the class does not fit
    };

    // `field` receives the component of that name, which must be a T.
    template <class T>
    TLayoutBindings& Component(const std::string& name, T*& field) {
        fields_.push_back({name, [&field](TComponent* c) {
                               field = dynamic_cast<T*>(c);
                               return field != nullptr;
                           }});
        return *this;
    }

    // The handler of that name: a member function of `object`.
    template <class Obj, class... Args>
    TLayoutBindings& Handler(const std::string& name, Obj* object, void (Obj::*method)(Args...)) {
        handlers_[name] = std::function<void(Args...)>(
            [object, method](Args... args) { (object->*method)(std::forward<Args>(args)...); });
        return *this;
    }

    const std::vector<Field>& Fields() const { return fields_; }
    // The handler as a std::function of its own signature, or null.
    const std::any* FindHandler(const std::string& name) const {
        auto it = handlers_.find(name);
        return it == handlers_.end() ? nullptr : &it->second;
    }

private:
    std::vector<Field> fields_;
    std::map<std::string, std::any> handlers_;
};

namespace ui {

// Where layouts are found: <program folder>/Layouts unless set.
std::string LayoutFolder();
void SetLayoutFolder(const std::string& folder);

// Reads <LayoutFolder>/<name>.xml into `root`.
void LoadLayout(TComponent* root, const std::string& name, const TLayoutBindings& bindings);
// Reads layout text; pictures and inherited layouts are found in `folder`.
void LoadLayoutText(TComponent* root, const std::string& xml, const std::string& folder,
                    const TLayoutBindings& bindings);

}  // namespace ui
