// Places the picture's quad and passes its texture coordinates on.
attribute vec4 position;
attribute vec2 texture;
uniform mat4 viewProjectionMatrix;
varying vec2 v_texCoord;

void main() {
    gl_Position = viewProjectionMatrix * position;
    v_texCoord = texture;
}
