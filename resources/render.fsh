// YUV 4:2:0 to RGB with the BT.601 coefficients for limited-range video (Y 16-235, U and V 16-240).
precision highp float;
varying vec2 v_texCoord;
uniform sampler2D yTexture;
uniform sampler2D uTexture;
uniform sampler2D vTexture;

void main() {
    float y = 1.1643836 * (texture2D(yTexture, v_texCoord).r - 0.0627451);
    float u = texture2D(uTexture, v_texCoord).r - 0.5019608;
    float v = texture2D(vTexture, v_texCoord).r - 0.5019608;
    gl_FragColor = vec4(y + 1.5960268 * v, y - 0.3917623 * u - 0.8129676 * v, y + 2.0172321 * u, 1.0);
}
