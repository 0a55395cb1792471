# The layers below the windows must stay headless: fail the configure step
# when one of them links Qt Widgets.
foreach(layer platform foundation engine)
  get_target_property(_libs ${layer} LINK_LIBRARIES)
  if(_libs)
    foreach(_lib IN LISTS _libs)
      if(_lib MATCHES "Widgets|Gui|QScintilla")
        message(FATAL_ERROR "Layer '${layer}' must not link '${_lib}'")
      endif()
    endforeach()
  endif()
endforeach()
