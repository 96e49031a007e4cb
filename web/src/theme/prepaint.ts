// The head script of every document: it puts the light palette on the root
// before anything is painted. Every document carries these exact bytes, so
// one script hash serves all of them.
export const PREPAINT_SCRIPT =
  'try{if(localStorage.getItem("gcode-theme")==="light")document.documentElement.classList.add("light")}catch(e){}';
